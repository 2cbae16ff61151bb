// A chain saved to a file, as JSON or as its capture, written whole or not at all.
#include "files/write_chain.h"

#include "chain/compute.h"
#include "chain/sheet.h"
#include "files/file_out.h"
#include "formats/json.h"

bool write_chain(const std::string &path, const chain &c, std::string &why) {
    bool json = path.ends_with(".json");
    std::string text;
    if (json) {
        text = chain_to_json(c).dump() + "\n";
    } else {
        // A capture holds the worksheet's five, a shorter chain padded.
        const chain s = sheet_chain(c);
        results r = compute(s);
        text = capture_of(s, &r);
    }
    return write_whole_file(path.c_str(), text, why);
}
