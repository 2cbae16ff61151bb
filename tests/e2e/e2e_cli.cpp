// The command line beyond the worksheet, run as a script runs it: JSON
// chains, standard input and FIFOs, the formats, --check, --sweep and
// --solve with --write.
#include "steps.h"
#include "util.h"

#include "chain/chain.h"
#include "version.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs the built program as a child process and compares its exit status, standard output,
// standard error and the files it writes with exact text. A test usually puts a chain into its own
// temporary directory, starts the program on it with run(), and often feeds what was written back
// in to see that nothing was lost. Two tests open the worksheet in a tmux terminal instead, and
// one starts the program with start_program() so that it can watch it wait in a read. The
// demonstration chain is the common input, so the same figures come back in many expectations.
extern char **environ;

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Counts line ends, not pieces of text: "a\nb" gives 1 and an empty string 0. A message that lacks
// its final line end is therefore one short, which the tests for one-line errors rely on.
int lines(const std::string &s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// GoogleTest builds a new fixture for each test, so a file put there by one test is not seen by
// the next, and names such as demo.txt can be used again and again.
class Cli : public ::testing::Test {
  protected:
    temp_dir tmp;
    // Has to stand after tmp: members are initialised in the order they are declared, and this one
    // asks tmp for its path.
    const std::string dir = tmp.path();
    // Serves two ways: as the input of most tests and as the exact text that --print must give
    // back for it.
    const std::string demo = picture::capture(picture::demo);
};

// Goes from capture to JSON and back, and compares the whole text, so a lost digit, label or blank
// anywhere on the sheet fails it.
TEST_F(Cli, ACaptureAsJsonReadsBackAsTheSameCapture) {
    std::string txt = tmp.put("demo.txt", demo);
    run_result j = run({bin, "--print", "--format", "json", txt});
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_NE(j.out.find("\"id\": \"Demo of a typical input-to-output of a brdcst console\""),
              std::string::npos)
        << j.out;
    // The calculated blocks stand in the JSON beside the entered values, and the same text is read
    // back below. The reader must therefore accept them as well as the fields a user types.
    EXPECT_NE(j.out.find("\"results\""), std::string::npos);
    EXPECT_NE(j.out.find("\"analysis\""), std::string::npos);
    run_result back = run({bin, "--print", tmp.put("demo.json", j.out)});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, demo);
    // The same through standard input.
    back = run({bin, "--print", "-"}, dir + "/demo.json");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, demo);
}

// The JSON pointer counts devices from 0, so the gain of 140 in the third device is reported at
// /devices/2. The two empty objects before it are valid devices and draw no complaint.
TEST_F(Cli, ABadJsonChainIsOneLineWithTheFileAndThePointer) {
    std::string path = tmp.put("bad.json", R"({"devices": [{}, {}, {"gain": 140}]})");
    run_result r = run({bin, "--print", path});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "delvaron: " + path +
                         ": /devices/2/gain: 140 is outside the limits, -100 to 100 dB\n");
    // The same file arrives on standard input this time, so the message must name "standard input"
    // where the path stood.
    r = run({bin, "--print", "-"}, path);
    EXPECT_EQ(
        r.err,
        "delvaron: standard input: /devices/2/gain: 140 is outside the limits, -100 to 100 dB\n");
}

TEST_F(Cli, AJsonChainOpensInTheWorksheet) {
    std::string j = run({bin, "--print", "--format", "json", tmp.put("demo.txt", demo)}).out;
    tmux_term t({tmp.put("demo.json", j)});
    // The menu in row 25 is waited for before the screen is taken, as an earlier picture could
    // show a sheet still being drawn.
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    screen_image s = t.screen();
    EXPECT_EQ(sheet_mismatches(s, picture::demo), "");
    EXPECT_EQ(video_mismatches(s, 1, 24, picture::entry_cell), "") << s.dump();
    quits_as_ever(t);
}

// No file is given, so the changes go onto the starting worksheet. Device 1 is left as it is and
// adds no gain, so the output after device 2 is -56 - 20 = -76 dBm, the last figure looked up
// here.
TEST_F(Cli, SetChangesTheWorksheetAsIfTyped) {
    tmux_term t({"--set", "d2.gain=-20", "--set", "d2.label=pad", "--set", "in.signal=-56"});
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    screen_image s = t.screen();
    // Screen columns are counted from 1 and string positions from 0, hence the 28 - 1. The label
    // is compared with its padding, seven characters, so remains of an older label would show.
    EXPECT_EQ(s.row_text(12).substr(28 - 1, 7), "pad    ");
    EXPECT_EQ(s.row_text(13).substr(28 - 1, 7), " -20.00");
    EXPECT_EQ(s.row_text(7).substr(9 - 1, 7), " -56.00");
    // Calculated once, as a chain opened from a file is.
    EXPECT_EQ(s.row_text(20).substr(34 - 1, 7), " -76.00");
    quits_as_ever(t);
}

// The level after device 2 is -56 + 60 - 30 = -26 dBm. With its gain set to -20 it is -16 dBm.
TEST_F(Cli, TheDiagramReadsAJsonChainAndTakesSet) {
    std::string j = run({bin, "--print", "--format", "json", tmp.put("demo.txt", demo)}).out;
    std::string path = tmp.put("demo.json", j);
    run_result before = run({bin, "--diagram", "-", path});
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_NE(before.out.find("-26.00"), std::string::npos) << before.out;
    run_result after = run({bin, "--diagram", "-", "--set", "d2.gain=-20", path});
    ASSERT_EQ(after.status, 0) << after.err;
    // The old level must be gone as well as the new one present; otherwise a chart drawn from the
    // file's values, with the change put in only in part, would pass.
    EXPECT_EQ(after.out.find("-26.00"), std::string::npos) << after.out;
    EXPECT_NE(after.out.find("-16.00"), std::string::npos) << after.out;
}

// The program started with args, its input from in (dup'd to 0) or
// /dev/null where in is -1, its output and errors into files; its process.
pid_t start_program(const std::vector<std::string> &args, int in, const std::string &out,
                    const std::string &err) {
    // The file actions are carried out in the child in the order they are added, before the
    // program starts, so the test's own descriptors 0 to 2 are not touched.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The copy made on descriptor 0 does not carry the close-on-exec flag, so the child keeps its
    // input although the pipe was opened with O_CLOEXEC.
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&fa, in, 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC lets a test name the same files for a second start, as the pipe and FIFO test does:
    // what the first program wrote does not mix with the second's output.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A broken pipe ends it as it would anyone's, whatever the test ignores.
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    // An ignored signal stays ignored across exec, and the test that calls this ignores SIGPIPE.
    // The child is given the default action back.
    sigset_t def;
    sigemptyset(&def);
    sigaddset(&def, SIGPIPE);
    posix_spawnattr_setsigdefault(&at, &def);
    // Without this flag the set of signals above would have no effect.
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> argv{bin};
    argv.insert(argv.end(), args.begin(), args.end());
    // argv must live until posix_spawn returns, since the array passed to it is made from its
    // strings.
    std::vector<char *> a = exec_array(argv);
    pid_t pid = -1;
    // posix_spawn returns an error number and does not report through errno. A failure is turned
    // into -1, and a caller has to check for it before waiting: waitpid takes -1 to mean any
    // child.
    if (posix_spawn(&pid, a[0], &fa, &at, a.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&at);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Waits for the program to end and collects it, so it can be called once for a process. A signal
// interrupting the wait starts it again. Death by a signal is given as a shell gives it: SIGPIPE,
// 13, becomes 141, which cannot be mistaken for the program's own 0, 1 or 2.
int exit_status(pid_t pid) {
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

// Asleep in a read of the file open as fd, or, with path, of whichever of
// its files that is.
bool waiting_in_read(pid_t pid, int fd, const std::string &path = "") {
    // Two things must hold: the system call the process is in is read, and its state is S, asleep.
    // A read that is merely passing through with data at hand does not count as waiting.
    long arg = -1;
    if (blocked_in(pid, &arg) != SYS_read || proc_state(pid) != "S") return false;
    // Without a path the descriptor itself is compared, which suits standard input, known to be 0.
    if (path.empty()) return arg == fd;
    std::error_code ec;
    // The test cannot know which number the program got when it opened the file, so the link under
    // /proc is followed from the descriptor being read. If the link cannot be read, the result is
    // an empty path, which differs from the path asked for, and the answer is false.
    return fs::read_symlink(proc_path(pid, "fd/" + std::to_string(arg)), ec) == path;
}

TEST_F(Cli, StandardInputFromASlowPipeAndAFifoWithAWriterAreWaitedOn) {
    // Writes to a reader that has failed must not end the test.
    struct sigaction ignore {
    }, before{};
    // A write to a pipe without a reader then fails with EPIPE and does not kill the test process.
    // The old action is kept in before and put back at the end of the test.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    // Writes the bytes however many calls that takes, and goes on after an interruption. On
    // another error it returns quietly; the status and output checked afterwards show that the
    // program did not get the whole chain.
    auto put = [](int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n <= 0 && errno != EINTR) return;
            if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    };
    const std::string out = dir + "/out", err = dir + "/err";
    // Half the chain, and the rest once the program has read the half and
    // waits in its read for more.
    int p[2];
    // Close-on-exec matters for the writing end: were the child to inherit it, the pipe would
    // still have a writer after the test closes its own, and the child would not see the end of
    // its input.
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    pid_t pid = start_program({"--print", "-"}, p[0], out, err);
    ::close(p[0]);
    ASSERT_GT(pid, 0);
    // The 900 bytes fit in the pipe, so this returns whether or not the program has begun to read.
    // The demonstration capture must be at least that long, as the second substr(900) throws past
    // the end.
    put(p[1], std::string_view(demo).substr(0, 900));
    // Both halves of the condition are needed. An empty pipe shows that the 900 bytes were taken,
    // and the sleeping read shows that the program wants more and has not settled for half a
    // chain.
    EXPECT_TRUE(wait_until(
        [&] {
            int left = -1;
            return ioctl(p[1], FIONREAD, &left) == 0 && left == 0 && waiting_in_read(pid, 0);
        },
        "the half read, and a read waiting for more"));
    // Sends the rest. Closing the pipe after it is what tells the program that the input is
    // complete.
    put(p[1], std::string_view(demo).substr(900));
    ::close(p[1]);
    EXPECT_EQ(exit_status(pid), 0) << slurp(err);
    EXPECT_EQ(slurp(out), demo);
    // A FIFO whose writer is there but slow: the chain comes once the
    // program waits in its read of it.
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // On Linux a FIFO opened for reading and writing does not wait for the other side. Opened for
    // writing alone it would block here, since the program that reads it is not started yet, and
    // the program has to find a writer when it opens it. Close-on-exec keeps the child from being
    // a writer itself, which would hide the end of the input.
    int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // The chain comes by file name this time, so standard input is /dev/null, asked for with -1.
    pid = start_program({"--print", fifo}, -1, out, err);
    ASSERT_GT(pid, 0);
    // The descriptor -1 is not looked at, as a path is given.
    EXPECT_TRUE(
        wait_until([&] { return waiting_in_read(pid, -1, fifo); }, "a read of the FIFO waiting"));
    // Written once the program has the FIFO open. Bytes in a FIFO are lost when its last
    // descriptor closes, so writing and closing before then would leave nothing to read.
    put(writer, demo);
    ::close(writer);
    EXPECT_EQ(exit_status(pid), 0) << slurp(err);
    EXPECT_EQ(slurp(out), demo);
    // Put back because the disposition belongs to the whole process, and later tests may run in
    // it.
    sigaction(SIGPIPE, &before, nullptr);
}

TEST_F(Cli, AFifoWithNoWriterIsRefusedAtOnce) {
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A steady clock, so that a change of the system time during the run does not upset the bound.
    // An ordinary open of this FIFO for reading would wait for a writer that does not come, and
    // the limit of 2 seconds tells a refusal from such a wait.
    auto t0 = std::chrono::steady_clock::now();
    run_result r = run({bin, "--print", fifo});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "delvaron: " + fifo + ": a FIFO with no writer\n");
    // In the worksheet too, before the terminal is touched.
    r = run({bin, fifo});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "delvaron: " + fifo + ": a FIFO with no writer\n");
}

// The same chain is printed in each unit. Levels and clip points change with the unit while gain,
// S/N, headroom and dynamic range, being differences, stay in dB.
TEST_F(Cli, CsvAndMarkdownNameTheUnitInEveryHeader) {
    std::string txt = tmp.put("demo.txt", demo);
    run_result r = run({bin, "--print", "--format", "csv", txt});
    ASSERT_EQ(r.status, 0) << r.err;
    // Row 1 by hand: output -56 + 60 = 4, headroom 24 - 4 = 20. The input noise comes out at -124
    // + 60 = -64 dBm, and the device adds its own at -86 dBm, its S/N below 0 dBm; the two powers
    // together give -63.97, and 4 + 63.97 = 67.97 dB of dynamic range. A label that begins with a
    // minus is written with an apostrophe before it in CSV.
    EXPECT_EQ(
        r.out,
        "node,label,gain dB,clip dBm,S/N dB,output dBm,noise dBm,headroom dB,dynamic range dB\n"
        "input,,,,,-56.00,-124.00,,68.00\n"
        "1,pre amp,60.00,24.00,86.00,4.00,-63.97,20.00,67.97\n"
        "2,'-attn1-,-30.00,40.00,125.00,-26.00,-93.97,66.00,67.97\n"
        "3,mix amp,30.00,24.00,88.00,4.00,-63.95,20.00,67.95\n"
        "4,'-attn2-,-32.00,40.00,125.00,-28.00,-95.95,68.00,67.95\n"
        "5,out amp,32.00,24.00,88.00,4.00,-63.93,20.00,67.93\n");
    // dBu has the same numbers; dBV and V from the worksheet's own 0 dBm =
    // 0.775 V, so dBV is 20 log10(0.775) = -2.214 dB lower.
    r = run({bin, "--print", "--format", "csv", "--units", "dBu", txt});
    EXPECT_NE(r.out.find("1,pre amp,60.00,24.00,86.00,4.00,-63.97,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("clip dBu,S/N dB,output dBu,noise dBu"), std::string::npos) << r.out;
    // Levels are converted first and rounded afterwards. The noise is -63.973 dBm before rounding,
    // so in dBV it is -66.187 and shows as -66.19; taking 2.214 from the rounded -63.97 would give
    // -66.18.
    r = run({bin, "--print", "--format", "csv", "--units", "dBV", txt});
    EXPECT_NE(r.out.find("1,pre amp,60.00,21.79,86.00,1.79,-66.19,"), std::string::npos) << r.out;
    r = run({bin, "--print", "--format", "csv", "--units", "V", txt});
    // 4 dBm is 0.775 V x 10^(4/20); 40 dBm 77.5 V.
    EXPECT_NE(r.out.find("1,pre amp,60.00,12.2829,86.00,1.22829,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2,'-attn1-,-30.00,77.5,125.00,"), std::string::npos) << r.out;
    r = run({bin, "--print", "--format", "md", "--units", "V", txt});
    EXPECT_TRUE(
        r.out.starts_with("# Demo of a typical input-to-output of a brdcst console\n\n"
                          "| node | label | gain dB | clip V | S/N dB | output V | noise V |"))
        << r.out;
    // Text stays the screen, in dBm.
    r = run({bin, "--print", "--units", "V", txt});
    EXPECT_EQ(r.out, demo);
}

TEST_F(Cli, TheHtmlRecordIsOnePageWithNothingFromOutside) {
    // The page carries the time it was made, so the time is fixed through SOURCE_DATE_EPOCH:
    // 1767225600 seconds is the start of 2026 in UTC. LSAN_OPTIONS is handed on where it is set,
    // so that a leak-checking build runs under the same settings as the tests.
    std::vector<std::string> env = {"SOURCE_DATE_EPOCH=1767225600", "PATH=/usr/bin:/bin"};
    if (const char *l = std::getenv("LSAN_OPTIONS"))
        env.push_back(std::string("LSAN_OPTIONS=") + l);
    run_result r =
        run({bin, "--print", "--format", "html", tmp.put("demo.txt", demo)}, "/dev/null", env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("<!DOCTYPE html>\n")) << r.out.substr(0, 200);
    EXPECT_NE(r.out.find("2026-01-01 00:00 UTC"), std::string::npos);
    EXPECT_NE(r.out.find("delvaron " DELVARON_VERSION), std::string::npos);
    EXPECT_NE(r.out.find("@page"), std::string::npos);
    EXPECT_NE(r.out.find("<h1>Demo of a typical input-to-output of a brdcst console</h1>"),
              std::string::npos);
    // These are the pieces of HTML and CSS through which a page fetches something else. The record
    // must open the same with no network and no other file beside it.
    for (const char *never : {"<script", "<link", "<img", "<iframe", "@import", "url(", "src="})
        EXPECT_EQ(r.out.find(never), std::string::npos) << never;
}

// A SOURCE_DATE_EPOCH that is not a plain count of seconds up to 9999 is
// ignored: the page is dated by the clock, as without one.
TEST_F(Cli, TheHtmlRecordIgnoresASourceDateEpochItCannotWrite) {
    const std::string f = tmp.put("demo.txt", demo);
    // This year, or the next should the clock pass midnight on 31 December.
    auto year = [](std::time_t t) {
        // Room for a year of four digits and the closing null.
        char y[8];
        std::strftime(y, sizeof y, "%Y", std::gmtime(&t));
        return std::string(y);
    };
    // Taken once before the runs. The pattern accepts the year now and the year ten minutes on, so
    // a run that starts just before midnight on 31 December still matches; on other days the two
    // are the same year.
    const std::time_t now = std::time(nullptr);
    const std::regex date(", (" + year(now) + "|" + year(now + 600) +
                          ")-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9] UTC</p>");
    // The first value fits in 64 bits but lies billions of years past 9999; the second does not
    // fit at all. A sign in front or letters behind make a value unusable too, even when the
    // digits alone would read as a number.
    for (const char *v : {"219250468000000000", "99999999999999999999999", "-1", "+5", "12x", ""}) {
        SCOPED_TRACE(v);
        std::vector<std::string> env = {std::string("SOURCE_DATE_EPOCH=") + v,
                                        "PATH=/usr/bin:/bin"};
        if (const char *l = std::getenv("LSAN_OPTIONS"))
            env.push_back(std::string("LSAN_OPTIONS=") + l);
        run_result r = run({bin, "--print", "--format", "html", f}, "/dev/null", env);
        // An unusable value is no error: the status stays 0 and the page is written.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::regex_search(r.out, date)) << r.out.substr(0, 1200);
    }
}

TEST_F(Cli, ChecksFailWithALinePerDevice) {
    std::string txt = tmp.put("demo.txt", demo);
    // The bound itself passes: the smallest headroom of the chain is 20.00, at devices 1, 3 and 5,
    // and the lowest dynamic range is 67.93.
    run_result r = run({bin, "--check", "headroom>=20", "--check", "dr>=60", txt});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // A condition without a device is tried on every device, one with d2 on that device alone.
    // Both conditions are reported although the first already fails: the three amplifiers at 20.00
    // dB, then device 2, whose noise of -93.97 is above -95.
    r = run({bin, "--check", "headroom>=25", "--check", "d2.noise<=-95", txt});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, txt + ": headroom>=25 fails at device 1 \"pre amp\": 20.00 dB\n" + txt +
                         ": headroom>=25 fails at device 3 \"mix amp\": 20.00 dB\n" + txt +
                         ": headroom>=25 fails at device 5 \"out amp\": 20.00 dB\n" + txt +
                         ": d2.noise<=-95 fails at device 2 \"-attn1-\": -93.97 dBm\n");
    // What if device 2 lost 10 dB less?
    r = run({bin, "--set", "d2.gain=-20", "--check", "headroom>=15", txt});
    EXPECT_EQ(r.status, 1);
    // Device 3 now puts out -56 + 60 - 20 + 30 = 14 dBm, and device 5, after -32 and +32, the
    // same, so both are left with 24 - 14 = 10 dB. Device 1 lies before the change and keeps its
    // 20, and the pads have far more than 15.
    EXPECT_EQ(lines(r.out), 2) << r.out;
    EXPECT_NE(r.out.find("device 3 \"mix amp\": 10.00 dB"), std::string::npos) << r.out;
}

TEST_F(Cli, ASweepIsARowAStep) {
    std::string txt = tmp.put("demo.txt", demo);
    run_result r = run({bin, "--sweep", "d2.gain=-40:-20:10", txt});
    ASSERT_EQ(r.status, 0) << r.err;
    // One header and the rows for -40, -30 and -20: the end of the range is included.
    EXPECT_EQ(lines(r.out), 4);
    EXPECT_TRUE(r.out.starts_with("d2.gain dB,d1 headroom dB,d1 output dBm,d1 noise dBm,d1 dr dB,"))
        << r.out;
    // At -30 the sweep is at the chain's own gain, so the row repeats the figures of the plain
    // print, device after device as headroom, output, noise and dynamic range. The line end in
    // front ties the match to the start of a row.
    EXPECT_NE(r.out.find("\n-30,20.00,4.00,-63.97,67.97,66.00,-26.00,-93.97,67.97,20.00,4.00,"),
              std::string::npos)
        << r.out;
    r = run({bin, "--sweep", "d2.gain=-40:-20:10", "--format", "json", txt});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("[\n  {\n    \"d2.gain\": -40.0,")) << r.out;
    // A step of zero would not get anywhere, the second range asks for some 200,000 rows, and the
    // third runs past the gain limit of 100 dB. Each is refused with one line and no partial
    // table.
    for (const char *bad : {"d2.gain=-40:-20:0", "d2.gain=-100:100:0.001", "d2.gain=0:200:1"}) {
        r = run({bin, "--sweep", bad, txt});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lines(r.err), 1) << r.err;
    }
    // The range here is a good one, so the refusal is for the format: a sweep has no HTML form.
    r = run({bin, "--sweep", "d2.gain=1:2:1", "--format", "html", txt});
    EXPECT_EQ(r.status, 2);
}

// Without an input noise entered the gains are still proposed (the
// headroom rests on the signal alone: device 1 takes 30 - 10 + 20 = 40 dB
// to reach 10 dB below its 30 dBm clip), but the dynamic range is not
// known, in text or in json, rather than worked out from a noise never
// entered.
TEST_F(Cli, SolveWithoutAnInputNoiseKnowsNoDynamicRange) {
    const std::string f = tmp.put("no-noise.json", R"({"input": {"signal": -20},
 "devices": [{"gain": 20, "clip": 30, "snr": 90}, {"gain": -10, "clip": 30, "snr": 120}]})");
    run_result r = run({bin, "--solve", "--headroom", "10", f});
    ASSERT_EQ(r.status, 0) << r.err;
    // The row holds the gain now, the gain proposed, the headroom now and the headroom proposed.
    // At present the output is -20 + 20 = 0 dBm under a clip level of 30, hence 30.00; with 40 dB
    // it is 20 dBm, hence 10.00.
    EXPECT_NE(r.out.find("1      --wire-        20.00        40.00          30.00          10.00"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nOutput dynamic range: not known, no input noise entered.\n"),
              std::string::npos)
        << r.out;
    r = run({bin, "--solve", "--headroom", "10", "--format", "json", f});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *key : {"dr", "proposed_dr", "dr_gained"})
        EXPECT_NE(r.out.find("\"" + std::string(key) + "\": null"), std::string::npos)
            << key << "\n"
            << r.out;
}

// Covers both outcomes of --write: a proposal that is saved and opens again, and a failure after
// which the older file still has its old contents.
TEST_F(Cli, SolveWritesTheProposalWholeOrNotAtAll) {
    std::string txt = tmp.put("demo.txt", demo);
    run_result r = run({bin, "--solve", "--write", dir + "/proposed.txt", txt});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Output dynamic range: 67.93 dB now, 67.94 dB proposed, +0.01 dB."),
              std::string::npos)
        << r.out;
    // The file written opens, and every amplifier has 20 dB of headroom;
    // the pads, which stay pads, have more.
    r = run({bin, "--check", "headroom>=20", "--check", "d1.headroom<=20", "--check",
             "d3.headroom<=20", "--check", "d5.headroom<=20", "--check", "d2.headroom>=36",
             dir + "/proposed.txt"});
    // The first condition asks for 20 dB or more and those on d1, d3 and d5 for 20 or less, so
    // together they pin the amplifiers to 20.00 as shown and would catch a proposal that leaves
    // gain unused.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    r = run({bin, "--solve", "--write", dir + "/proposed.json", txt});
    ASSERT_EQ(r.status, 0) << r.err;
    // The JSON file, printed as a capture, must equal the capture file byte for byte, so the two
    // forms hold the same proposal.
    EXPECT_EQ(run({bin, "--print", dir + "/proposed.json"}).out, slurp(dir + "/proposed.txt"));

    // No solution: said, and the older file stays as it was.
    const std::string old = slurp(dir + "/proposed.txt");
    // Device 5 clips at 24 dBm, so with 20 dB of headroom it can put out 4 dBm at the highest. An
    // output of 30 is out of reach whatever the other gains are.
    r = run({bin, "--solve", "--output", "30", "--write", dir + "/proposed.txt", txt});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "delvaron: " + txt +
                         ": no gains meet the conditions: device 5 cannot keep 20.00 dB of "
                         "headroom (clip level 24.00 dBm) with the output at 30.00 dBm\n");
    // Compared in full, as a file opened for writing too early would already be cut to nothing.
    EXPECT_EQ(slurp(dir + "/proposed.txt"), old);
    // A directory it cannot write in: nothing left behind there.
    fs::create_directory(dir + "/ro");
    tmp.put("ro/proposed.txt", old);
    chmod((dir + "/ro").c_str(), 0500);
    // Root may write in spite of the mode, and then there is no failure to look at. The part is
    // left out when access() says that the directory can still be written.
    if (access((dir + "/ro").c_str(), W_OK) != 0) {
        r = run({bin, "--solve", "--headroom", "10", "--write", dir + "/ro/proposed.txt", txt});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(slurp(dir + "/ro/proposed.txt"), old);
        // One entry, the older file, so no temporary file has been left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/ro"), fs::directory_iterator()), 1);
    }
    // Write permission is given back so that the directory can be emptied when the test's files
    // are removed.
    chmod((dir + "/ro").c_str(), 0700);
}

// The proposal written as a capture keeps every value to two decimals; the
// gains are chosen so that the headroom still shows the goal once read back.
TEST_F(Cli, ASavedProposalKeepsItsHeadroom) {
    // Both values have a third decimal that a capture drops: the signal of -0.004 is kept as -0.00
    // and the clip level of 30.004 as 30.00. The chain read back is thus not quite the chain that
    // was solved.
    std::string w = tmp.put("w.json", "{\"input\":{\"signal\":-0.004,\"noise\":-100},"
                                      "\"devices\":[{\"clip\":30.004,\"snr\":80}]}");
    // The order matters. The second pass writes to w.json, which is its own input file, so the
    // capture has to be made while the file still holds the chain as it was entered.
    for (const char *saved : {"w.cap", "w.json"}) {
        SCOPED_TRACE(saved);
        run_result r = run(
            {bin, "--solve", "--headroom", "10", "--output", "0", "--write", dir + "/" + saved, w});
        ASSERT_EQ(r.status, 0) << r.err;
        // Judged by a fresh run on the saved file, not by what --solve reported, since the
        // rounding happens in the writing.
        r = run({bin, "--check", "headroom>=10", dir + "/" + saved});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The capture shows the input as the worksheet does, -0.00; JSON has no
    // minus zero.
    const std::string cap = slurp(dir + "/w.cap");
    EXPECT_NE(cap.find("|Signal:  -0.00 "), std::string::npos) << cap;
    EXPECT_NE(run({bin, "--print", dir + "/w.cap"}).out.find("|Signal:  -0.00 "),
              std::string::npos);
    run_result r = run({bin, "--print", "--format", "json", dir + "/w.cap"});
    EXPECT_NE(r.out.find("\"signal\": 0.0,"), std::string::npos) << r.out;
    // Looks through the whole document, so a calculated figure with a minus zero would fail here
    // as well as the signal.
    EXPECT_EQ(r.out.find("-0.0"), std::string::npos) << r.out;
}

// What rests on an input level never entered is not known in every format,
// and a condition on it does not hold.
TEST_F(Cli, FiguresOnAnInputNeverEnteredAreNotKnown) {
    // Each case leaves out one input or both and lists what one device then shows. With the signal
    // alone, the output is -20 + 10 = -10 and the headroom 40 + 10 = 50, from a clip level of 40
    // that the device has unasked. With the noise alone, -100 + 10 = -90 dBm and the device's own
    // -80 dBm add up to -79.59. Dynamic range needs both inputs, so it is missing in all three.
    struct {
        const char *input, *csv_row1, *json_result1, *check, *sweep_row1;
    } cases[] = {
        {"{\"signal\":null,\"noise\":null}", "1,'--wire-,10.00,40.00,80.00,,,,",
         "{\"headroom\":null,\"output\":null,\"noise\":null,\"dr\":null}",
         ": d1.dr>=0 fails at device 1 \"--wire-\": not known, no input signal or noise "
         "entered\n",
         "\n10,,,,,"},
        {"{\"signal\":-20,\"noise\":null}", "1,'--wire-,10.00,40.00,80.00,-10.00,,50.00,",
         "{\"headroom\":50.0,\"output\":-10.0,\"noise\":null,\"dr\":null}",
         ": d1.dr>=0 fails at device 1 \"--wire-\": not known, no input noise entered\n",
         "\n10,50.00,-10.00,,,"},
        {"{\"signal\":null,\"noise\":-100}", "1,'--wire-,10.00,40.00,80.00,,-79.59,,",
         "{\"headroom\":null,\"output\":null,\"noise\":-79.59,\"dr\":null}",
         ": d1.dr>=0 fails at device 1 \"--wire-\": not known, no input signal entered\n",
         "\n10,,,-79.59,,"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.input);
        std::string f = tmp.put("n.json", std::string("{\"input\":") + k.input +
                                              ",\"devices\":[{\"gain\":10,\"snr\":80}]}");
        run_result r = run({bin, "--print", "--format", "csv", f});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("\n") + k.csv_row1 + "\n"), std::string::npos) << r.out;
        r = run({bin, "--print", "--format", "json", f});
        // Blanks and line ends are taken out so that the comparison does not hang on the
        // indentation. The results compared hold names, numbers and null, none with a blank
        // inside.
        std::string flat;
        for (char ch : r.out)
            if (ch != ' ' && ch != '\n') flat += ch;
        EXPECT_NE(flat.find(std::string("\"results\":[") + k.json_result1), std::string::npos)
            << r.out;
        r = run({bin, "--print", "--format", "md", f});
        // The entered values show whatever the inputs are; what goes blank is what is worked out
        // from the levels.
        EXPECT_NE(r.out.find("| 1 | --wire- | 10.00 | 40.00 | 80.00 |"), std::string::npos);
        // An unknown figure counts as a failed condition, status 1, and not as one that passes or
        // as a mistake on the command line. The line names the input that is missing.
        r = run({bin, "--check", "d1.dr>=0", f});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, f + k.check);
        // Two rows come out, and the one at a gain of 10 is compared, as it is the gain the chain
        // already has.
        r = run({bin, "--sweep", "d1.gain=10:11:1", f});
        EXPECT_NE(r.out.find(k.sweep_row1), std::string::npos) << r.out;
    }
    // Nothing known to solve for without the signal.
    std::string f = tmp.put("n.json", "{\"input\":{\"noise\":-100},\"devices\":[]}");
    run_result r = run({bin, "--solve", f});
    // The device list is empty too, yet the message must give the missing signal as the reason.
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "delvaron: " + f +
                         ": no gains meet the conditions: no input signal entered, so no "
                         "headroom is known\n");
}

// Clipped is judged on the headroom as shown, as --check judges it; a
// figure that rounds to zero shows as 0.00.
TEST_F(Cli, ClippedIsWhatTheHeadroomShows) {
    // The signal is 0 dBm and the device has no gain, so the headroom equals the clip level. A
    // clip of -0.004 shows as 0.00 and is not clipped; -0.005 shows as -0.01 and is. The last
    // field is the status --check gives for the same chain, which has to agree.
    struct {
        const char *clip, *limit, *clipped;
        int check;
    } cases[] = {
        {"-0.004", "The limit: device 1 \"--wire-\", 0.00 dB of headroom", "Clipped: none.", 0},
        {"-0.005", "The limit: device 1 \"--wire-\", -0.01 dB of headroom",
         "Clipped: device 1 \"--wire-\".", 1},
        {"0.004", "The limit: device 1 \"--wire-\", 0.00 dB of headroom", "Clipped: none.", 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.clip);
        std::string f = tmp.put("z.json", std::string("{\"input\":{\"signal\":0,\"noise\":-100},"
                                                      "\"devices\":[{\"clip\":") +
                                              k.clip + "}]}");
        run_result r = run({bin, "--limits", f});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(k.limit), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(k.clipped), std::string::npos) << r.out;
        EXPECT_EQ(run({bin, "--check", "headroom>=0", f}).status, k.check);
        // A zero with a minus: "-0.00", JSON's "-0.0"; not the -0.004 typed.
        const std::regex minus_zero("-0\\.0+(?![0-9])");
        // The clip level itself may appear unrounded as -0.004, so the pattern looks for a minus
        // and zeros with no further digit after them.
        for (const char *fmt : {"csv", "json", "md", "html"}) {
            r = run({bin, "--print", "--format", fmt, f});
            EXPECT_FALSE(std::regex_search(r.out, minus_zero)) << fmt << "\n" << r.out;
        }
        r = run({bin, "--diagram", "-", f});
        EXPECT_FALSE(std::regex_search(r.out, minus_zero)) << r.out;
        // Ties the chart to the other two judges: it must say "clipped:" exactly when the check
        // fails and must not when the check holds.
        EXPECT_EQ(r.out.find("clipped:") != std::string::npos, k.check == 1) << r.out;
    }
}

// Where text that came from outside can reach the terminal unescaped, or
// empty when it cannot: a control byte but the line end, DEL, a C1 control
// (U+0080 to U+009F), or a byte that is not well-formed UTF-8.
std::string raw_to_a_terminal(const std::string &s) {
    // Walks the text a character at a time and returns at the first offence, giving its byte
    // position for the failure message. i is moved on inside the loop, by 1 for ASCII and by the
    // length of the sequence otherwise.
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const std::string at = "byte " + std::to_string(i) + ": ";
        if (b < 0x80) {
            // Tab and carriage return count as controls here as well; the line end is the one
            // exception.
            if ((b < 0x20 && b != '\n') || b == 0x7F) return at + "control " + std::to_string(b);
            ++i;
            continue;
        }
        // The lead byte gives the length of the sequence. A byte from 0x80 to 0xBF cannot begin a
        // character and gives 0, and a sequence cut off by the end of the text is turned away
        // before its missing bytes are read.
        const int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > s.size()) return at + "not UTF-8";
        // Keeps the lead byte's share of the value, and the loop adds six bits for each byte that
        // follows. For C2 9B the lead leaves 2, and 2 << 6 | 0x1B is 0x9B, a C1 control although
        // the bytes are well-formed UTF-8.
        char32_t c = b & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            const unsigned char x = static_cast<unsigned char>(s[i + k]);
            if ((x & 0xC0) != 0x80) return at + "not UTF-8";
            c = c << 6 | (x & 0x3F);
        }
        // The smallest value that needs a sequence of each length, indexed by that length. C0 80
        // decodes to 0, below the 0x80 for two bytes, so it is an overlong form and not
        // well-formed.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // The range from D800 to DFFF holds the surrogates of UTF-16, which have no place in
        // UTF-8.
        if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return at + "not UTF-8";
        if (c <= 0x9F) return at + "C1 control";
        i += n;
    }
    return "";
}

// Whatever came from outside shows escaped in a message, and still named.
TEST_F(Cli, NothingFromOutsideReachesTheTerminalRaw) {
    std::string cap = demo;
    // Finds the one cell that holds the gain of device 1. The two assertions make sure that the
    // text occurs once, so the replacement cannot land in some other figure.
    const std::size_t gain = cap.find("  60.00");
    ASSERT_NE(gain, std::string::npos);
    ASSERT_EQ(gain, cap.rfind("  60.00"));
    // Seven bytes take the place of seven, so the cells behind it stay where the reader looks for
    // them and the complaint is about this cell.
    cap.replace(gain, 7, "\x1b[2J60.");
    const std::string no_such = dir + "/\x1b]0;T\a.cap", txt = tmp.put("demo.txt", demo);
    const struct {
        const char *what;
        std::vector<std::string> args;
        int status;
        std::string named;
    } cases[] = {
        {"a key at the top",
         {"--print", tmp.put("k.json", R"({"\u001b]0;PWNED\u0007\u001b[2J": 1})")},
         2,
         "/\\x1B]0;PWNED\\x07\\x1B[2J: not a field of a delvaron chain"},
        {"a key in a device",
         {"--print", tmp.put("d.json", R"({"devices": [{"\u001b[31mgain": 1}]})")},
         2,
         "/devices/0/\\x1B[31mgain: not a field here"},
        {"a C1 control in a key",
         {"--print", tmp.put("c1.json", R"({"devices": [{}, {"x\u009by": 1}]})")},
         2,
         "/devices/1/x\\u009By: not a field here"},
        {"bytes that are not UTF-8",
         {"--print", tmp.put("u.json", "{\"id\": \"a\xff\x9b\"}")},
         2,
         "last read: '\"a\\xFF'"},
        {"a control in a capture's cell",
         {"--print", tmp.put("esc.txt", cap)},
         2,
         "device 1 gain: \"\\x1B[2J60.\" is not a number"},
        {"a file name", {"--print", no_such}, 2, "/\\x1B]0;T\\x07.cap: "},
        {"a file name not UTF-8", {"--print", dir + "/\xc3(\x9b.cap"}, 2, "/\\xC3(\\x9B.cap: "},
        {"a bad value for an option",
         {"--print", "--format", "\x1b[2J", txt},
         2,
         "--format \"\\x1B[2J\" is not one of"},
        {"a C1 control for an option",
         {"--print", "--units=\xc2\x9b", txt},
         2,
         "--units \"\\u009B\" is not one of"},
        {"an argument not expected", {"--print", txt, "\x1b[2J"}, 2, "\\x1B[2J"},
        {"a value set",
         {"--print", "--set", "d1.label=\x1b[2J", txt},
         2,
         "--set \"d1.label=\\x1B[2J\": byte 0x1B"},
        {"a diagram's name", {"--diagram", "\x1b]0;T\a", txt}, 2, "delvaron: \\x1B]0;T\\x07: "},
        {"a name to write",
         {"--solve", "--write", dir + "/none/\x1b[2J.txt", txt},
         2,
         "/none/\\x1B[2J.txt: "},
        {"a label checked, on standard output",
         {"--set", "d2.label=a\x7f", "--check", "d2.headroom>=80", txt},
         1,
         "fails at device 2 \"a\\x7F\": 66.00 dB"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> argv = {bin};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        run_result r = run(argv);
        EXPECT_EQ(r.status, k.status) << r.err;
        // Both streams are tested, as the failed check prints its label on standard output and the
        // other cases complain on standard error.
        EXPECT_EQ(raw_to_a_terminal(r.err), "") << r.err;
        EXPECT_EQ(raw_to_a_terminal(r.out), "") << r.out;
        // Being free of raw bytes is not enough: leaving the text out would pass that. The escaped
        // form must be there too, on whichever stream the case uses.
        EXPECT_NE((r.err + r.out).find(k.named), std::string::npos) << r.err << r.out;
    }
}

// A long piece of outside text is cut short in a message, at a whole
// character.
TEST_F(Cli, ALongPieceFromOutsideIsAnExcerpt) {
    // Half a million characters each, so a message that repeated its input whole would be
    // impossible to overlook.
    const std::string ones(500000, '1'), key(500000, 'k');
    const std::string x40(40, 'x');
    const std::string name = tmp.path() + "/" + std::string(4100, 'f'),
                      demo_file = tmp.put("demo.txt", demo);
    // A piece is cut after 40 characters and a file name after 80, with three dots to show it.
    // Characters are counted, not bytes: 39 x's and two accented letters of two bytes each are cut
    // after the first of the letters, at 41 bytes, and not in the middle of one.
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {"a number literal",
         {"--print", tmp.put("n.json", "{\"devices\": [{\"gain\": " + ones + "}]}")},
         "number overflow parsing '" + ones.substr(0, 40) + "...'"},
        {"a key",
         {"--print", tmp.put("k.json", "{\"" + key + "\": 1}")},
         "/" + key.substr(0, 40) + "...: not a field"},
        {"a text",
         {"--print", tmp.put("t.json", "{\"id\": \"" + key + "\"}")},
         "\"" + key.substr(0, 40) + "...\" is longer"},
        {"an option's value",
         {"--print", "--format", std::string(100000, 'x'), "x"},
         "--format \"" + x40 + "...\" is not one of"},
        {"an option's value of C1 controls",
         {"--print", "--units",
          [] {
              // Each pair of bytes is one character that takes six columns once escaped. The
              // expected text has 40 escapes, so the cut is made on the characters that came in
              // and not on their longer written form.
              std::string s;
              for (int i = 0; i < 20000; ++i)
                  s += "\xc2\x9b";
              return s;
          }(),
          "x"},
         [] {
             std::string s;
             for (int i = 0; i < 40; ++i)
                 s += "\\u009B";
             return "--units \"" + s + "...\" is not one of";
         }()},
        {"whole characters",
         {"--print", "--units", std::string(39, 'x') + "\xc3\xa9\xc3\xa9", "x"},
         std::string(39, 'x') + "\xc3\xa9...\" is not one of"},
        // A file name, longer than any the system opens, cut as a piece is
        // but at twice its length.
        {"a file's name", {"--print", name}, name.substr(0, 80) + "...: "},
        {"a joined file's name",
         {"--print", demo_file, "--join", name},
         name.substr(0, 80) + "...: "},
        {"a name to write",
         {"--set", "id=x", "--write", name, demo_file},
         name.substr(0, 80) + "...: "},
        {"a proposal's name to write",
         {"--solve", "--write", name, demo_file},
         name.substr(0, 80) + "...: "},
        {"a diagram's name", {"--diagram", name + ".svg", demo_file}, name.substr(0, 80) + "...: "},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> argv = {bin};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        run_result r = run(argv);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(k.named), std::string::npos) << r.err.substr(0, 400);
        // Taken up to the first line end because a fault of the command line prints its usage text
        // after the message. The bound of 400 leaves room for the longest excerpt, 40 escapes of
        // six characters, and the words around it.
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_LT(first.size(), 400u) << first.substr(0, 400);
    }
}

TEST_F(Cli, OptionsThatDoNotGoTogetherAreTheCommandLinesFault) {
    std::string txt = tmp.put("demo.txt", demo);
    // The options or their values do not fit together here, while the chain file named is a good
    // one. What is refused is thus the command line and not the input.
    const std::vector<std::string> bad[] = {
        {"--format", "csv", txt},
        {"--print", "--limits", txt},
        {"--write", "x.txt", txt},
        {"--headroom", "10", "--print", txt},
        {"--check", "x>=1", txt},
        {"--set", "d100.gain=1", "--print", txt},
        {"--print", "--format", "pdf", txt},
        {"--units", "W", "--print", txt},
        {"--solve", "--format", "csv", txt},
        {"--solve", "--output", "nan", txt},
        {"--solve", "--headroom", "inf", txt},
        {"--units", "V", "--diagram", "-", txt},
    };
    for (const auto &args : bad) {
        std::vector<std::string> argv = {bin};
        argv.insert(argv.end(), args.begin(), args.end());
        SCOPED_TRACE(args[0] + " " + args[1]);
        run_result r = run(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The usage text marks a fault of the command line. Its line must follow the message,
        // hence the line end in front of it.
        EXPECT_NE(r.err.find("\nusage: delvaron [OPTIONS] [FILE]\n"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir + "/x.txt"));
}

// A script tells what happened from the status alone, as with grep and
// diff: 0 done, 1 a --check that fails, 2 anything that will not do.
TEST_F(Cli, ExitStatusesAScriptCanUse) {
    const std::string txt = tmp.put("demo.txt", demo);
    // Writes to /dev/full fail as on a full disk. Where the device exists, a lost report must turn
    // the status into 2, so that a script does not take it for an ordinary failed check.
    const bool full = fs::exists("/dev/full");
    // In the shell cases the program is passed as $0 and its files behind it, so paths need no
    // quoting inside the script, and exec makes the status the program's own. The line-up cases
    // compare measured levels with calculated ones: 4.5 against 4 dBm at node 5 is accepted, and
    // 5.5 against 4 at node 3 is not. Node 9 does not exist in a chain of five.
    const struct {
        const char *what;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"a print", {bin, "--print", txt}, 0},
        {"a check that holds", {bin, "--check", "headroom>=10", txt}, 0},
        {"a check that fails", {bin, "--check", "headroom>=25", txt}, 1},
        {"a value not a number", {bin, "--set", "d1.gain=abc", "--print", txt}, 2},
        {"a value outside", {bin, "--set", "d1.gain=140", "--print", txt}, 2},
        {"a condition not a number", {bin, "--check", "output<=x", txt}, 2},
        {"a sweep of no device", {bin, "--sweep", "d6.gain=0:1:1", txt}, 2},
        {"a sweep of a text", {bin, "--sweep", "d1.label=0:1:1", txt}, 2},
        {"a sweep too long", {bin, "--sweep", "d1.gain=0:1:1e-9", txt}, 2},
        {"an option not known", {bin, "--bogus", txt}, 2},
        {"a file missing", {bin, "--print", dir + "/missing"}, 2},
        {"a file that is no chain", {bin, "--print", tmp.put("no.txt", "no chain\n")}, 2},
        {"no gains for --solve", {bin, "--solve", "--output", "30", txt}, 2},
        {"a write that fails", {bin, "--solve", "--write", dir + "/no/x.txt", txt}, 2},
        {"a diagram that cannot be written", {bin, "--diagram", dir + "/no/x.svg", txt}, 2},
        {"no terminal", {bin, txt}, 2},
        {"a check to a full standard output",
         {"sh", "-c", "exec \"$0\" --check 'headroom>=25' \"$1\" > /dev/full", bin, txt},
         full ? 2 : 1},
        {"a print to a closed standard output",
         {"sh", "-c", "exec \"$0\" --print \"$1\" >&-", bin, txt},
         2},
        {"a line-up within",
         {bin, "--measured", tmp.put("in.csv", "node,level\n1,4\n5,4.5\n"), txt},
         0},
        {"a line-up outside",
         {bin, "--measured", tmp.put("out.csv", "node,level\n1,4\n3,5.5\n"), txt},
         1},
        {"a line-up's file that will not do",
         {bin, "--measured", tmp.put("bad.csv", "node,level\n9,4\n"), txt},
         2},
        {"a line-up to a full standard output",
         {"sh", "-c", "exec \"$0\" --measured \"$1\" \"$2\" > /dev/full", bin,
          tmp.put("out2.csv", "node,level\n3,5.5\n"), txt},
         full ? 2 : 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        run_result r = run(k.args);
        EXPECT_EQ(r.status, k.status) << r.err;
        // Whatever will not do is said on standard error; nothing else is.
        EXPECT_EQ(r.err.empty(), k.status != 2) << r.err;
    }
    // --help says the same.
    EXPECT_NE(run({bin, "--help"})
                  .out.find("Exit status: 0 on success, 1 when a --check fails, 2 "
                            "for anything\nthat will not do"),
              std::string::npos);
}

TEST_F(Cli, SetWithWriteSavesTheChangedChain) {
    const std::string txt = tmp.put("demo.txt", demo);
    // The changed chain as printed is the yardstick: whatever file it is saved to must print the
    // same.
    const run_result want = run({bin, "--set", "d1.gain=10", "--set", "id=Studio", "--print", txt});
    ASSERT_EQ(want.status, 0) << want.err;
    for (const char *name : {"/out.cap", "/out.json"}) {
        SCOPED_TRACE(name);
        const std::string out = dir + name;
        run_result r = run({bin, "--set", "d1.gain=10", "--set", "id=Studio", "--write", out, txt});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        // As --solve --write saves: JSON by its name, else the capture.
        EXPECT_EQ(slurp(out).starts_with("{"), std::string(name).ends_with(".json"));
        // Read back without --set, so the changes must come from the file.
        EXPECT_EQ(run({bin, "--print", out}).out, want.out);
    }
    EXPECT_EQ(slurp(dir + "/out.cap"), want.out);
    // Without a chain changed or proposed, there is nothing to save; and
    // --write goes with --set alone.
    for (std::vector<std::string> args : {
             std::vector<std::string>{"--write", dir + "/x.cap", txt},
             {"--set", "d1.gain=1", "--print", "--write", dir + "/x.cap", txt},
             {"--set", "d1.gain=1", "--check", "dr>=1", "--write", dir + "/x.cap", txt},
         }) {
        // args is a copy, which lets the program's name be put in front. What was the first option
        // is then args[1], the one shown when a case fails.
        args.insert(args.begin(), bin);
        run_result r = run(args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_FALSE(fs::exists(dir + "/x.cap"));
    }
}

TEST_F(Cli, SweepRowsShowTheValuesAsTyped) {
    const std::string txt = tmp.put("demo.txt", demo);
    // The range ends at 1, but the last row is 0.9, since the next step would be 1.2. The end
    // value is not added when the steps do not meet it.
    run_result r = run({bin, "--sweep", "d1.gain=0:1:0.3", txt});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> first;
    // Starts at the line end of the header, so the header is left out, and takes from each row
    // what stands before its first comma. It stops at the final line end, behind which nothing
    // follows.
    for (std::size_t at = r.out.find('\n'); at + 1 < r.out.size(); at = r.out.find('\n', at + 1))
        first.push_back(r.out.substr(at + 1, r.out.find(',', at) - at - 1));
    EXPECT_EQ(first, (std::vector<std::string>{"0.0", "0.3", "0.6", "0.9"})) << r.out;
    r = run({bin, "--sweep", "d1.gain=0:1:0.3", "--format", "md", txt});
    EXPECT_NE(r.out.find("\n| 0.9 | "), std::string::npos) << r.out;
    r = run({bin, "--sweep", "d1.gain=0:1:0.3", "--format", "json", txt});
    EXPECT_NE(r.out.find("\"d1.gain\": 0.9,"), std::string::npos) << r.out;
    // In binary arithmetic three times 0.3 is 0.8999999999999999. The row has to carry the decimal
    // value the user would have typed, in JSON as in the other formats.
    EXPECT_EQ(r.out.find("0.8999"), std::string::npos) << r.out;
    // The swept column names its own unit, whatever unit the levels are in.
    const struct {
        const char *arg, *unit, *head;
    } heads[] = {
        {"d1.gain=0:1:1", "V", "d1.gain dB,d1 headroom dB,d1 output V,"},
        {"in.signal=-10:0:10", "V", "in.signal dBm,d1 headroom dB,d1 output V,"},
        {"d2.clip=0:10:10", "dBu", "d2.clip dBm,d1 headroom dB,d1 output dBu,"},
        {"d5.snr=80:90:10", "dBm", "d5.snr dB,d1 headroom dB,d1 output dBm,"},
    };
    // The unit chosen is for calculated levels. A signal given in dBm keeps that heading over its
    // column even when the outputs beside it are in volts.
    for (const auto &h : heads) {
        SCOPED_TRACE(h.arg);
        r = run({bin, "--sweep", h.arg, "--units", h.unit, txt});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with(h.head)) << r.out;
    }
}

// A figure that rests on an input level never entered is written one way
// a format, whichever command writes it: a dash in Markdown, a blank in
// CSV, null in JSON.
TEST_F(Cli, AFigureNotKnownIsWrittenOneWayAFormatByEveryCommand) {
    // With no signal entered, output, headroom and dynamic range are unknown while the gain is
    // known, so a row has both kinds of cell.
    const std::string no_signal =
        tmp.put("no_signal.json",
                R"({"input": {"noise": -124}, "devices": [{"gain": 10, "label": "pre"}]})");
    // The sweep goes from 10 to 10, a single row at the gain the chain already has, so it can be
    // looked at just as the row of device 1 in the plain print.
    const std::vector<std::string> print = {"--print"}, sweep = {"--sweep", "d1.gain=10:10:1"};
    const struct {
        // A reference to one of the two vectors above, which therefore have to outlive the table.
        const std::vector<std::string> &task;
        const char *format, *row_start, *shown;
    } cases[] = {
        {print, "md", "| 1 | pre | 10.00 |", "| \u2014 |"},
        {sweep, "md", "| 10 |", "| \u2014 |"},
        {print, "csv", "1,pre,10.00,", ",,"},
        {sweep, "csv", "10,", ",,"},
        {print, "json", "", "\"headroom\": null"},
        {sweep, "json", "", "\"headroom\": null"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.task[0] + std::string(" --format ") + k.format);
        std::vector<std::string> a = {bin, no_signal, "--format", k.format};
        a.insert(a.end(), k.task.begin(), k.task.end());
        const run_result r = run(a);
        ASSERT_EQ(r.status, 0) << r.err;
        // The row of device 1, or the whole document.
        const std::size_t at = r.out.find(std::string("\n") + k.row_start);
        ASSERT_NE(at, std::string::npos) << r.out;
        // The two JSON cases name no start of a row, and there the whole output is searched.
        const std::string row =
            *k.row_start ? r.out.substr(at, r.out.find('\n', at + 1) - at) : r.out;
        EXPECT_NE(row.find(k.shown), std::string::npos) << row;
        // Nowhere a blank cell in Markdown.
        if (std::string(k.format) == "md") {
            // Two bars with just blanks between them would be an unknown figure left empty, where
            // a dash is expected.
            EXPECT_EQ(row.find("|  |"), std::string::npos) << row;
        }
    }
}

TEST_F(Cli, HeadroomAndOutputReadAsEveryNumberOnTheLine) {
    const std::string txt = tmp.put("demo.txt", demo);
    // The run with decimal points sets the standard. The one with commas must give the same output
    // to the byte, which shows that 18,5 was read as 18.5 and not cut to 18.
    const run_result point = run({bin, "--solve", "--headroom", "18.5", "--output", "1.5", txt});
    ASSERT_EQ(point.status, 0) << point.err;
    const run_result comma = run({bin, "--solve", "--headroom", "18,5", "--output", "1,5", txt});
    EXPECT_EQ(comma.status, 0) << comma.err;
    EXPECT_EQ(comma.out, point.out);
    EXPECT_NE(point.out.find("at least 18.50 dB below clipping"), std::string::npos) << point.out;
    // A headroom below zero is a number but out of range and gets its own wording; the others are
    // refused as no numbers, infinity among them, in spite of its being something the C library
    // can read.
    const struct {
        std::vector<std::string> args;
        const char *err;
    } bad[] = {
        {{"--headroom", "-50"}, "delvaron: --headroom \"-50\": a headroom is 0 dB or more\n"},
        {{"--headroom", "-0.01"}, "delvaron: --headroom \"-0.01\": a headroom is 0 dB or more\n"},
        {{"--headroom", "x"}, "delvaron: --headroom \"x\" is not a number\n"},
        {{"--headroom", "+INF"}, "delvaron: --headroom \"+INF\" is not a number\n"},
        {{"--output", "1 dBm"}, "delvaron: --output \"1 dBm\" is not a number\n"},
    };
    for (const auto &b : bad) {
        std::vector<std::string> args = {bin, "--solve"};
        args.insert(args.end(), b.args.begin(), b.args.end());
        args.push_back(txt);
        SCOPED_TRACE(b.err);
        run_result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Compared at its start, so that text after the message does not matter here.
        EXPECT_TRUE(r.err.starts_with(b.err)) << r.err;
    }
    // Zero is the lowest headroom accepted, the edge next to the -0.01 refused above.
    EXPECT_EQ(run({bin, "--solve", "--headroom", "0", txt}).status, 0);
}

// A worksheet never named saves its ID field as it was painted: 54
// underscores and a blank. That is no ID, in every JSON written from it.
TEST_F(Cli, AWorksheetNeverNamedWritesAnEmptyId) {
    std::string cap = demo;
    // As many characters go in as come out, so the rest of the capture keeps its place.
    cap.replace(capture_at(3, 11), id_width, std::string(id_width - 1, '_') + " ");
    const std::string txt = tmp.put("unnamed.txt", cap);
    run_result r = run({bin, "--print", "--format", "json", txt});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("{\n  \"id\": \"\",\n")) << r.out;
    // The change of gain is there because --write needs a chain that was changed. The ID is not
    // touched, so what the file says about it comes from the capture.
    r = run({bin, "--set", "d1.gain=61", "--write", dir + "/out.json", txt});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(slurp(dir + "/out.json").starts_with("{\n  \"id\": \"\",\n"));
    // It reads back as no ID: the field all underscores.
    r = run({bin, "--print", dir + "/out.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Printed again, the field is underscores to its last character, without the blank that ended
    // it in the first capture: the ID was read as absent and not kept as a text of underscores.
    EXPECT_EQ(r.out.substr(capture_at(3, 11), id_width), std::string(id_width, '_'));
}

// The lower limit of an S/N is not itself allowed, and the message has to say so. The sweep starts
// at 0, so it is refused as a whole although 5 and 10 would be good values.
TEST_F(Cli, AnSnrSweepFromNoneSaysItsLimitsAsLimits) {
    const std::string txt = tmp.put("demo.txt", demo);
    run_result r = run({bin, "--sweep", "d2.snr=0:10:5", txt});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "delvaron: --sweep d2.snr: 0 is outside the limits, more than 0 and up to 175 dB\n");
}

// A chain of n devices as JSON, device k labelled "Lkx" so that no label is
// a piece of another, the gains going up and down so that the figures differ.
std::string long_chain(int n) {
    // Odd devices have a gain of 3 dB and even ones -2, so the level climbs by 1 dB a pair: with
    // 20 devices the input of -20 ends at -10 dBm, far below the clip level of 20. The closing x
    // keeps L1x from being found inside L11x.
    std::string s = R"({"id": "long", "input": {"signal": -20, "noise": -100}, "devices": [)";
    for (int k = 1; k <= n; ++k)
        s += std::string(k > 1 ? ", " : "") + R"({"label": "L)" + std::to_string(k) +
             R"(x", "gain": )" + (k % 2 ? "3" : "-2") + R"(, "clip": 20, "snr": 90})";
    return s + "]}\n";
}

// The analysis of the demonstration chain fits an 80-column terminal,
// every line of it, in every unit and with the peaks, and keeps every
// figure: the peaks' headrooms in a table of their own.
TEST_F(Cli, TheLimitsFitEightyColumns) {
    // The path of the file that ships, which hides the fixture's member of the same name, the text
    // of the capture.
    const std::string demo = std::string(DELVARON_SOURCE) + "/doc/demo.cap";
    // Rows worked through: device 1 clips at an input of 24 - 60 = -36 dBm, and its noise seen
    // from the input is -86 - 60 = -146. Device 4 clips at 40 - 28 = 12 dBm, which is 3.085 V. For
    // device 5, -36 dBm against a full scale of 24 is -60 dBFS. Peaks of 10 dB take the 66 of
    // device 2 down to 56.
    const struct {
        std::vector<std::string> args;
        const char *row; // a row of figures it holds whole
    } cases[] = {
        {{"--limits"},
         "\n1      pre amp    0.62      -36.00      -146.00    0.03         0.03    "
         "0.0062\n"},
        {{"--limits", "--units", "V"}, "\n4      -attn2-    0.12     3.08533 1.73501e-08    0.05"},
        {{"--limits", "--units", "dBFS", "--full-scale", "24"},
         "\n5      out amp    0.39      -60.00       -172.00    0.07"},
        {{"--limits", "--peaks", "10"}, "\n2      -attn1-       66.00       56.00\n"},
    };
    for (const auto &k : cases) {
        std::vector<std::string> argv = {bin};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        argv.push_back(demo);
        SCOPED_TRACE(k.args.back());
        const run_result r = run(argv);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(k.row), std::string::npos) << r.out;
        std::istringstream in(r.out);
        int lines = 0;
        // Measures columns and not bytes, as what counts is the width on the terminal.
        for (std::string l; std::getline(in, l); ++lines)
            EXPECT_LE(columns_of(l), 80u) << l;
        // Output that was empty or cut short would pass the width test line by line, so a least
        // number of lines is asked for.
        EXPECT_GT(lines, 15);
    }
}

// Every command takes a chain longer than the worksheet's, and what it
// writes has every device in it.
TEST_F(Cli, EveryCommandTakesALongChain) {
    // Both lengths are past the five devices of the worksheet, and 20 also brings in numbers of
    // two digits, which shift the columns.
    for (int n : {8, 20}) {
        SCOPED_TRACE(std::to_string(n) + " devices");
        const std::string path = tmp.put("long" + std::to_string(n) + ".json", long_chain(n));
        const std::string last = std::to_string(n), prior = std::to_string(n - 1);
        // Each device k as the output shows it: how is the format's.
        const struct {
            const char *what;
            std::vector<std::string> args;
            int status;
            // A plain function pointer, so the lambdas in the table cannot capture n or last.
            // Where a case depends on the last device, the text looked for leaves its number out.
            std::string (*shows)(int k);
        } cases[] = {
            {"json",
             {"--print", "--format", "json"},
             0,
             [](int k) { return "\"label\": \"L" + std::to_string(k) + "x\""; }},
            {"csv",
             {"--print", "--format", "csv"},
             0,
             [](int k) { return "\n" + std::to_string(k) + ",L" + std::to_string(k) + "x,"; }},
            {"csv in volts",
             {"--print", "--format", "csv", "--units", "V"},
             0,
             [](int k) { return "\n" + std::to_string(k) + ",L" + std::to_string(k) + "x,"; }},
            {"md",
             {"--print", "--format", "md"},
             0,
             [](int k) { return "| " + std::to_string(k) + " | L" + std::to_string(k) + "x |"; }},
            {"html",
             {"--print", "--format", "html"},
             0,
             [](int k) { return "<td class=\"t\">L" + std::to_string(k) + "x</td>"; }},
            {"limits",
             {"--limits"},
             0,
             [](int k) {
                 // The number is padded to seven columns, so the label must begin at the same
                 // place for 1 and for 20.
                 std::string s = std::to_string(k);
                 return "\n" + s + std::string(7 - s.size(), ' ') + "L" + s + "x";
             }},
            {"set",
             {"--set", "d" + last + ".label=Lzz", "--print", "--format", "csv"},
             0,
             [](int k) {
                 // Device 1 must still have its own label and gain; for the others the renamed
                 // last device is looked for. Its gain is -2 because both lengths are even.
                 return k == 1 ? std::string("\n1,L1x,3.00,") : ",Lzz,-2.00,20.00,90.00,";
             }},
            {"a check that holds",
             {"--check", "d" + last + ".headroom>=20"},
             0,
             [](int) { return std::string(); }},
            {"a check that fails",
             {"--check", "headroom>=100"},
             1,
             [](int k) { return "fails at device " + std::to_string(k) + " "; }},
            {"sweep",
             {"--sweep", "d" + last + ".gain=0:2:1"},
             0,
             [](int k) { return ",d" + std::to_string(k) + " headroom dB,"; }},
            {"solve",
             {"--solve"},
             0,
             [](int k) {
                 std::string s = std::to_string(k);
                 return "\n" + s + std::string(7 - s.size(), ' ') + "L" + s + "x";
             }},
            {"solve keeping",
             {"--solve", "--keep", "d1,d" + prior},
             0,
             [](int k) { return k == 1 ? std::string("(kept)\n2 ") : std::string(); }},
            {"solve json",
             {"--solve", "--format", "json"},
             0,
             [](int k) { return "\"L" + std::to_string(k) + "x\""; }},
            {"text chart",
             {"--diagram", "-"},
             0,
             [](int k) { return " L" + std::to_string(k) + "x"; }},
        };
        for (const auto &k : cases) {
            SCOPED_TRACE(k.what);
            std::vector<std::string> argv = {bin};
            argv.insert(argv.end(), k.args.begin(), k.args.end());
            argv.push_back(path);
            run_result r = run(argv);
            EXPECT_EQ(r.status, k.status) << r.err;
            EXPECT_EQ(r.err, "");
            // Asks for each device in turn, so output that stops at the fifth, or skips one in the
            // middle, fails with the number of the device.
            for (int d = 1; d <= n; ++d)
                EXPECT_NE(r.out.find(k.shows(d)), std::string::npos)
                    << "device " << d << ": " << k.shows(d) << "\n"
                    << r.out.substr(0, 3000);
        }
        // The analysis as JSON: a clip point at the input for every device.
        const std::string a = run({bin, "--limits", "--format", "json", path}).out;
        // Cuts the list out from its bracket to the closing one. With a line for each value there
        // are n + 1 line ends, one of them behind the opening bracket.
        const std::size_t from = a.find("\"clip_at_input\": [");
        ASSERT_NE(from, std::string::npos) << a;
        // One line a value after the bracket's own.
        EXPECT_EQ(lines(a.substr(from, a.find(']', from) - from)), n + 1) << a;
        // Nothing past the last device.
        EXPECT_EQ(run({bin, "--print", "--format", "csv", path})
                      .out.find("\n" + std::to_string(n + 1) + ","),
                  std::string::npos);
        // A header, the row of the input and n devices make n + 2 lines. Below, the failed check
        // has a line per device, and the sweep from 0 to 2 a header and three rows.
        EXPECT_EQ(lines(run({bin, "--print", "--format", "csv", path}).out), n + 2);
        EXPECT_EQ(lines(run({bin, "--check", "headroom>=100", path}).out), n);
        EXPECT_EQ(lines(run({bin, "--sweep", "d1.gain=0:2:1", path}).out), 4);
        // The JSON written reads back as the same chain, every device in it.
        const std::string out = dir + "/out" + last + ".json";
        // The last device is changed from -2 to 3 dB, so the row looked for after reading back
        // shows that the end of the list was both altered and saved.
        run_result w = run({bin, "--set", "d" + last + ".gain=3", "--write", out, path});
        ASSERT_EQ(w.status, 0) << w.err;
        run_result back = run({bin, "--print", "--format", "csv", out});
        EXPECT_NE(back.out.find("\n" + last + ",L" + last + "x,3.00,"), std::string::npos)
            << back.out;
        EXPECT_EQ(lines(back.out), n + 2);
        const std::string proposed = dir + "/proposed" + last + ".json";
        ASSERT_EQ(run({bin, "--solve", "--write", proposed, path}).status, 0);
        EXPECT_EQ(lines(run({bin, "--print", "--format", "csv", proposed}).out), n + 2);
        // The pictures, every device's label on them.
        const std::string svg = dir + "/long" + last + ".svg";
        run_result p = run({bin, "--diagram", svg, path});
        // The pictures are looked at when the SVG could be made; without it the PNG and PDF are
        // not tried either.
        if (p.status == 0) {
            std::string text = slurp(svg);
            // The brackets of the markup around the label show that it stands as a text of its own
            // in the drawing.
            for (int d = 1; d <= n; ++d)
                EXPECT_NE(text.find(">L" + std::to_string(d) + "x<"), std::string::npos) << d;
            for (const char *ext : {".png", ".pdf"}) {
                const std::string f = dir + "/long" + last + ext;
                EXPECT_EQ(run({bin, "--diagram", f, path}).status, 0);
                // For these two formats the test goes no further than a file that is not empty.
                EXPECT_GT(fs::file_size(f), 0u);
            }
        }
    }
}

// The longest chain a file holds: the text chart widens past 80 columns
// rather than cut a device's number, and every device is under its column.
TEST_F(Cli, TheTextChartOfTheLongestChainHasEveryDevice) {
    const std::string path = tmp.put("long99.json", long_chain(99));
    run_result r = run({bin, "--diagram", "-", path});
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t at = r.out.find("\n      in 1  2  3 ");
    ASSERT_NE(at, std::string::npos) << r.out.substr(0, 3000);
    // at is the line end before the axis, so the line itself runs from at + 1 to the next line
    // end.
    const std::string axis = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    // Each number at the left of its three columns.
    std::string want = "      in ";
    // A device has three columns: "1" is followed by two blanks and "10" by one. The last number
    // gets no padding, so the comparison does not ask for blanks at the end of the line.
    for (int k = 1; k <= 99; ++k) {
        const std::string l = std::to_string(k);
        want += l + (k < 99 ? std::string(3 - l.size(), ' ') : "");
    }
    EXPECT_EQ(axis.substr(0, want.size()), want);
    // Looks for the number and the label together, so a label standing under another device's
    // number does not count.
    for (int k = 1; k <= 99; ++k)
        EXPECT_NE(r.out.find(std::to_string(k) + " L" + std::to_string(k) + "x"), std::string::npos)
            << k;
}

// What the worksheet cannot hold is refused before anything is written or
// the terminal touched, and a device the chain does not have is named.
TEST_F(Cli, WhatALongChainCannotDoIsRefused) {
    // Eight devices are too many for the worksheet, and five just fit. The shorter chain is for
    // the cases that name a device beyond the end, where the length of the chain must not be the
    // complaint.
    const std::string eight = tmp.put("eight.json", long_chain(8));
    const std::string five = tmp.put("five.json", long_chain(5));
    const std::string cap = dir + "/out.cap", txt = dir + "/out.txt";
    // The advice differs with the task: for the screen and the text print it lists the other
    // formats of --print, and for a capture it points to a JSON file for --write.
    const std::string screen = "delvaron: " + eight +
                               ": 8 devices; the worksheet holds 5 (use --print --format json, "
                               "csv, md or html)\n";
    const std::string capture =
        "delvaron: " + eight + ": 8 devices; the worksheet holds 5 (use --write OUT.json)\n";
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"the worksheet", {eight}, screen},
        {"the worksheet with --set", {"--set", "d8.gain=1", eight}, screen},
        {"the default print", {"--print", eight}, screen},
        {"the text print", {"--print", "--format", "text", eight}, screen},
        {"a capture written", {"--set", "d1.gain=1", "--write", cap, eight}, capture},
        {"a capture to standard output", {"--set", "d1.gain=1", "--write", "-", eight}, capture},
        {"a proposal as a capture", {"--solve", "--write", txt, eight}, capture},
        {"a device past the end",
         {"--set", "d9.gain=1", "--print", "--format", "csv", eight},
         "delvaron: --set \"d9.gain=1\": d9: the chain has 8 devices\n"},
        {"set",
         {"--set", "d8.gain=3", "--print", "--format", "json", five},
         "delvaron: --set \"d8.gain=3\": d8: the chain has 5 devices\n"},
        {"check",
         {"--check", "d8.headroom>=1", five},
         "delvaron: --check d8: the chain has 5 devices\n"},
        {"sweep",
         {"--sweep", "d6.gain=0:1:1", five},
         "delvaron: --sweep d6: the chain has 5 devices\n"},
        {"keep",
         {"--solve", "--keep", "d1,d8", five},
         "delvaron: --keep d8: the chain has 5 devices\n"},
        {"a name past 99", {"--set", "d100.gain=1", "--print", "--format", "csv", eight}, ""},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> argv = {bin};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        run_result r = run(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The last case has no full text to compare. d100 is not a name at all, whatever the
        // chain's length, and the message must give the range of names.
        if (!k.err.empty())
            EXPECT_EQ(r.err, k.err);
        else
            EXPECT_NE(r.err.find("with N from 1 to 99"), std::string::npos) << r.err;
    }
    // Neither file may exist, even empty: the length of the chain has to be checked before the
    // output is opened.
    EXPECT_FALSE(fs::exists(cap));
    EXPECT_FALSE(fs::exists(txt));
    // A short chain is the devices it lists: no straight wires fill it.
    run_result r = run({bin, "--print", "--format", "csv", tmp.put("two.json", long_chain(2))});
    // Header, input and two devices. The worksheet would show five, with straight wires in the
    // places left over.
    EXPECT_EQ(lines(r.out), 4);
    EXPECT_EQ(r.out.find("'--wire-"), std::string::npos) << r.out;
}

} // namespace
