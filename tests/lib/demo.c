/* A C program of libdelvaron's: the chain in FILE computed, its output
 * level at each device, then its report as --print --format json writes
 * it. Built against the installed -dev package in CI, with pkg-config
 * alone. */
#include <delvaron/delvaron.h>

#include <stdio.h>

int main(int argc, char **argv) {
    delvaron_chain *c = NULL;
    const char *print[] = {"--print", "--format", "json"};
    double out[99];
    char *text = NULL;
    size_t size = 0;
    int n, i;
    if (argc != 3) {
        fprintf(stderr, "usage: %s FILE figures|report\n", argv[0]);
        return 2;
    }
    if (delvaron_load(argv[1], &c) != DELVARON_OK) {
        fprintf(stderr, "%s\n", delvaron_message());
        return 2;
    }
    n = delvaron_devices(c);
    if (argv[2][0] == 'f') {
        if (delvaron_figure(c, "output", out, n) != DELVARON_OK) {
            fprintf(stderr, "%s\n", delvaron_message());
            return 2;
        }
        for (i = 0; i < n; ++i)
            printf("d%d %.2f\n", i + 1, out[i]);
    } else if (delvaron_run(c, print, 3, &text, &size) == DELVARON_OK) {
        fwrite(text, 1, size, stdout);
        delvaron_text_free(text);
    } else {
        fprintf(stderr, "%s\n", delvaron_message());
        return 2;
    }
    delvaron_free(c);
    return 0;
}
