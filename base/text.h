// Numbers and text as every output writes them: decimals with a point,
// whatever the locale, and text made safe for XML.
#pragma once

#include <string>
#include <string_view>

// v with that many decimals, as printf's %.*f writes it, exactly, but never
// with the locale's comma and without printf's cost, which a long sweep
// would feel. Two decimals never differ from the worksheet's %7.2f, but for
// a value that rounds to zero from below: "0.00", never "-0.00".
std::string fixed_text(double v, int decimals = 2);
// A change as fixed_text writes it, with a + before one that shows above
// zero: "+10.00", "0.00", "-1.50".
std::string signed_text(double v, int decimals = 2);
// The same written at out, which has room for fixed_room bytes; its end.
// put_fixed writes exactly printf's "%.*f", -0.00 too; put_fixed_shown as
// fixed_text, never -0.00.
inline constexpr int fixed_room = 400;
char *put_fixed(char *out, double v, int decimals = 2);
char *put_fixed_shown(char *out, double v, int decimals = 2);
// The number fixed_text's text reads back as: a figure as the texts show
// it, for JSON. Infinities and NaN stay as they are.
double fixed_value(double v, int decimals = 2);
// s with &, <, > and " as XML's entities, for HTML and SVG alike.
std::string xml_escaped(std::string_view s);
void put_xml_escaped(std::string &out, std::string_view s);
