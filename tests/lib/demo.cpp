// A C++ program of libdelvaron's: the chain in FILE computed, its output
// level at each device, then its report as --print --format json writes it.
// Built against the installed -dev package in CI, with pkg-config alone.
#include <delvaron/delvaron.hpp>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " FILE figures|report\n";
        return 2;
    }
    try {
        const delvaron::chain c = delvaron::chain::load(argv[1]);
        if (std::string(argv[2]) == "figures") {
            const auto out = c.figure("output");
            for (std::size_t i = 0; i < out.size(); ++i)
                std::printf("d%zu %.2f\n", i + 1, out[i]);
        } else {
            std::cout << c.run({"--print", "--format", "json"}).text;
        }
    } catch (const delvaron::error &e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
    return 0;
}
