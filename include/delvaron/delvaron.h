/* libdelvaron: the chain model of delvaron (an audio chain's levels, noise,
 * headroom and dynamic range at every device) for C programs. */
#ifndef DELVARON_DELVARON_H
#define DELVARON_DELVARON_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define DELVARON_API __attribute__((visibility("default")))
#else
#define DELVARON_API
#endif

/* What every call that can fail gives. DELVARON_UNMET is a command's exit
 * status 1 (a --check that fails, say); its
 * output is still given. */
enum delvaron_status {
    DELVARON_OK = 0,
    DELVARON_UNMET = 1,
    DELVARON_REFUSED = 2,  /* a bad value, name, file or option */
    DELVARON_NO_MEMORY = 3 /* also for null arguments */
};

/* A chain: its ID, its input levels and its devices, with their ranges and
 * tolerances. Not shared between threads while one of them changes it. */
typedef struct delvaron_chain delvaron_chain;

/* The version, "1.0.0", as the program's --version gives it. */
DELVARON_API const char *delvaron_version(void);

/* The one line that the last failed call on this thread gave, as the
 * program writes it after "delvaron: " on standard error; "" after none.
 * Valid until the thread's next call. */
DELVARON_API const char *delvaron_message(void);

/* A chain read from a file (a JSON chain or a worksheet capture, told apart
 * by content; "-" for standard input), from text in memory (name stands
 * for it in messages; null for "the chain"), or of n straight wires. */
DELVARON_API int delvaron_load(const char *path, delvaron_chain **out);
DELVARON_API int delvaron_read(const char *text, size_t size, const char *name,
                               delvaron_chain **out);
DELVARON_API int delvaron_wires(int devices, delvaron_chain **out);
DELVARON_API int delvaron_copy(const delvaron_chain *c, delvaron_chain **out);
/* Null is let pass. */
DELVARON_API void delvaron_free(delvaron_chain *c);

DELVARON_API int delvaron_devices(const delvaron_chain *c);

/* A value set by its name, as --set NAME=VALUE sets it ("d1.gain", "48";
 * "id"; "in.signal"), checked the same way; on a fault c is left as it
 * was. */
DELVARON_API int delvaron_set(delvaron_chain *c, const char *name, const char *value);
/* Those names, i from 0 to delvaron_value_count() - 1 ("id", "in.signal",
 * "dN.gain" with dN for any device); null past the end. */
DELVARON_API int delvaron_value_count(void);
DELVARON_API const char *delvaron_value_name(int i);
/* A value read by the same names: its text as a chain file writes it
 * ("48", "mix amp"); a null *text for an input level never entered, or an
 * EIN or bits when the noise is given otherwise. Freed by
 * delvaron_text_free. */
DELVARON_API int delvaron_get(const delvaron_chain *c, const char *name, char **text);

/* The chain as --write OUT.json writes it, or as the worksheet's capture
 * (five devices at most). *text ends in a 0 byte, not counted in *size
 * (size may be null). */
DELVARON_API int delvaron_to_json(const delvaron_chain *c, char **text, size_t *size);
DELVARON_API int delvaron_to_capture(const delvaron_chain *c, char **text, size_t *size);
DELVARON_API void delvaron_text_free(char *text);

/* The figures computed at each device, by their names in --check
 * ("headroom", "output", "noise", "dr", "lost", ...), the level's in dBm,
 * the others in dB, peaks taken as 0 dB: i from 0 to
 * delvaron_figure_count() - 1; null past the end. */
DELVARON_API int delvaron_figure_count(void);
DELVARON_API const char *delvaron_figure_name(int i);
/* The same figure's key in JSON reports and its unit ("dB", "dBm"). */
DELVARON_API const char *delvaron_figure_key(int i);
DELVARON_API const char *delvaron_figure_unit(int i);
/* Figure name at devices 1 to count (values[n - 1] for device n; count at
 * most the devices), unrounded; NaN where it rests on an input level never
 * entered. */
DELVARON_API int delvaron_figure(const delvaron_chain *c, const char *name, double *values,
                                 int count);

/* A command of the program on c, given by its options as on the command
 * line but for FILE (c is it): {"--print", "--format", "json"},
 * {"--monte-carlo", "100000", "--tolerance", "all.gain=0.5", "--format",
 * "json"}, {"--solve", "--headroom", "20"}. c is not changed. What the
 * program writes on standard output comes back in *out (null for none;
 * freed by delvaron_text_free), byte for byte; its status is the program's
 * exit status. Any number of threads may run commands at once. */
DELVARON_API int delvaron_run(const delvaron_chain *c, const char *const *options, int count,
                              char **out, size_t *size);

/* Each trial's own figures, which a --monte-carlo run sums up: trials
 * first to first + count - 1 of the run that options ask for (as
 * delvaron_run takes them: {"--monte-carlo", "1000000", "--tolerance",
 * "all.gain=0.5", "--seed", "7"}), each drawn as that run draws it, on the
 * calling thread. values[(t * devices + n - 1) * figures + f] for its t-th
 * trial at device n, figure f of delvaron_trial_figure_name's, unrounded
 * (levels in dBm); figures is delvaron_trial_figure_count(). */
DELVARON_API int delvaron_trial_figure_count(void);
DELVARON_API const char *delvaron_trial_figure_name(int i);
DELVARON_API int delvaron_trials(const delvaron_chain *c, const char *const *options, int count,
                                 long first, long trials, double *values);

/* The level diagram as the program draws it, through its pictures'
 * plug-in (found beside the library, or in its delvaron/ directory):
 * format "svg", "png" or "pdf" as the file --diagram writes, or
 * "svg-inline" for the <svg> element a report embeds. DELVARON_REFUSED
 * where the plug-in is not there or cannot load. */
DELVARON_API int delvaron_picture(const delvaron_chain *c, const char *format, char **bytes,
                                  size_t *size);

#ifdef __cplusplus
}
#endif

#endif
