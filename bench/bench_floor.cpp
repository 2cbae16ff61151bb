// The floor for a batch start: about the least a C++ program linked as the
// program is (the C++ runtime in, libm shared) can do, reading its argument
// and writing one number.
#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    double x = argc > 1 ? std::strtod(argv[1], nullptr) : 2.0;
    std::printf("%.2f\n", 20.0 * std::log10(x));
    return 0;
}
