// A picture's format by its file's extension.
#include "views/picture.h"

#include <strings.h>

#include <cstring>

// Compares the path from its last dot on with the known extensions, and leaves f untouched on
// false; in "out.d/plan" the dot is a directory's, so there is no extension.
bool picture_format_of(const char *path, picture_format &f) {
    const char *dot = std::strrchr(path, '.');
    if (!dot || std::strchr(dot, '/')) return false;
    static const struct {
        const char *ext;
        picture_format f;
    } known[] = {{".svg", picture_format::svg},
                 {".png", picture_format::png},
                 {".pdf", picture_format::pdf}};
    for (const auto &k : known)
        if (strcasecmp(dot, k.ext) == 0) {
            f = k.f;
            return true;
        }
    return false;
}
