// Figures of tonebank on a real pseudo-terminal, with a minimal ncurses program measured beside
// it in the same run as the yardstick: CPU used while waiting for a key, key-to-screen latency of
// an arrow key, bytes sent per cursor move, and the time from exec to the title screen.
// Prints one tab-separated row per figure: what, value, unit.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "session.h"
#include "support/bank_fixture.h"

namespace {

namespace testing = tonebank::testing;
namespace soundbank = tonebank::soundbank;
namespace e2e = tonebank::e2e;
using Clock = std::chrono::steady_clock;
using e2e::Cell;
using e2e::Session;

struct Settings {
    int keySamples = 500;   // arrow keys per program
    int idleSeconds = 10;   // how long the CPU is watched while the programs wait for a key
    int startSamples = 20;  // starts per program
};

void row(std::string_view what, double value, std::string_view unit) {
    std::printf("%.*s\t%.6g\t%.*s\n", static_cast<int>(what.size()), what.data(), value,
                static_cast<int>(unit.size()), unit.data());
    std::fflush(stdout);
}

void require(const ::testing::AssertionResult& result) {
    if (!result) throw std::runtime_error(result.message());
}

double microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The value at fraction `q` (0..1) of the sorted values, nearest rank.
double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<std::size_t>(std::max(1.0, q * static_cast<double>(values.size()) + 0.999999));
    return values[std::min(rank, values.size()) - 1];
}

// A bank whose first sound is a 200-sample ramp: the graph has something in every column.
soundbank::Bytes benchBank() {
    std::vector<std::uint16_t> ramp;
    for (int k = 0; k < 200; ++k) ramp.push_back(static_cast<std::uint16_t>(2000 + 37 * k));
    return testing::makeBankFile({{"RAMP", ramp}, {"SHORT", {0x0100, 0x0200}}});
}

// Tonebank with an audio device (SDL's dummy one, which needs no hardware but runs like a real
// one), or with none: a driver that does not exist leaves it the silent output.
e2e::LaunchOptions tonebankOptions(const std::filesystem::path& directory,
                                   bool audioDevice = true) {
    e2e::LaunchOptions options;
    options.program = TONEBANK_BINARY;
    options.directory = directory;
    options.environment["SDL_AUDIODRIVER"] = audioDevice ? "dummy" : "no-such-driver";
    return options;
}

// The ncurses echo, drawing its character on `rows` rows.
e2e::LaunchOptions echoOptions(int rows = 1) {
    e2e::LaunchOptions options;
    options.program = NCURSES_ECHO_BINARY;
    options.arguments = {std::to_string(rows)};
    return options;
}

// Tonebank on its main screen with the visualisation focused.
std::unique_ptr<Session> startTonebank(const std::filesystem::path& directory,
                                       bool audioDevice = true) {
    auto session = std::make_unique<Session>(tonebankOptions(directory, audioDevice));
    require(session->waitForIdle());
    session->sendText("x");
    require(session->waitForIdle());
    session->sendText("\t");
    require(session->waitForIdle());
    return session;
}

std::unique_ptr<Session> startEcho(int rows = 1) {
    auto session = std::make_unique<Session>(echoOptions(rows));
    require(session->waitForText(1, 1, "ready"));
    require(session->waitForIdle());
    return session;
}

using Screen = std::vector<Cell>;

Screen snapshot(const Session& session) {
    Screen cells;
    for (int r = 1; r <= e2e::kRows; ++r) {
        for (int c = 1; c <= e2e::kColumns; ++c) cells.push_back(session.cellAt(r, c));
    }
    return cells;
}

// A program that Right and Left take between two screens, and the cells that tell them
// apart: a key has reached the screen once those cells show the screen it leads to.
struct Toggle {
    Session& session;
    Screen screens[2];  // before Right (after Left), after Right
    std::vector<std::size_t> differing;

    explicit Toggle(Session& s) : session(s) {
        session.sendKey(VTERM_KEY_LEFT);
        require(session.waitForIdle());
        screens[0] = snapshot(session);
        session.sendKey(VTERM_KEY_RIGHT);
        require(session.waitForIdle());
        screens[1] = snapshot(session);
        session.sendKey(VTERM_KEY_LEFT);
        require(session.waitForIdle());
        if (snapshot(session) != screens[0]) throw std::runtime_error("Left does not undo Right");
        for (std::size_t k = 0; k < screens[0].size(); ++k) {
            if (screens[0][k] != screens[1][k]) differing.push_back(k);
        }
        if (differing.empty()) throw std::runtime_error("Right changes nothing on the screen");
    }

    // How many rows the change spans.
    int rows() const {
        std::vector<std::size_t> seen;
        for (std::size_t k : differing) seen.push_back(k / e2e::kColumns);
        return static_cast<int>(std::unique(seen.begin(), seen.end()) - seen.begin());
    }

    bool shows(int which) const {
        for (std::size_t k : differing) {
            const int r = static_cast<int>(k) / e2e::kColumns + 1;
            const int c = static_cast<int>(k) % e2e::kColumns + 1;
            if (session.cellAt(r, c) != screens[which][k]) return false;
        }
        return true;
    }
};

struct KeyMeasure {
    std::vector<double> latencyUs;
    std::vector<double> rightBytes;
};

// One arrow key: from writing its bytes to the screen it leads to, then what it sent in all.
void measureKey(Toggle& toggle, int step, KeyMeasure& out) {
    const bool right = step % 2 == 0;
    const std::size_t before = toggle.session.output().size();
    const Clock::time_point start = Clock::now();
    toggle.session.sendKey(right ? VTERM_KEY_RIGHT : VTERM_KEY_LEFT);
    require(
        toggle.session.waitFor([&] { return toggle.shows(right ? 1 : 0); }, "the key's screen"));
    out.latencyUs.push_back(microseconds(Clock::now() - start));
    require(toggle.session.waitForIdle());
    if (right)
        out.rightBytes.push_back(static_cast<double>(toggle.session.output().size() - before));
}

void reportPair(std::string_view what, const std::vector<double>& ours,
                const std::vector<double>& theirs, std::string_view unit) {
    if (ours.empty() || theirs.empty()) throw std::runtime_error("nothing measured");
    const double median = quantile(ours, 0.5), medianEcho = quantile(theirs, 0.5);
    const double p99 = quantile(ours, 0.99), p99Echo = quantile(theirs, 0.99);
    row(std::string(what) + ", median", median, unit);
    row(std::string(what) + ", p99", p99, unit);
    row(std::string(what) + ", ncurses echo median", medianEcho, unit);
    row(std::string(what) + ", ncurses echo p99", p99Echo, unit);
    row(std::string(what) + ", ratio at the median", median / medianEcho, "x");
    row(std::string(what) + ", ratio at p99", p99 / p99Echo, "x");
}

// The editor, the one-cell echo and an echo that changes as many rows as the editor's key does
// (ncurses writes each changed row on its own), a key each in turn.
void keyLatency(Session& tonebankSession, Session& echoSession, const Settings& settings) {
    Toggle ours(tonebankSession), theirs(echoSession);
    auto rowsEchoSession = startEcho(ours.rows());
    Toggle rowsEcho(*rowsEchoSession);
    KeyMeasure tonebankKeys, echoKeys, rowsEchoKeys;
    for (int step = 0; step < 2 * settings.keySamples; ++step) {
        measureKey(ours, step, tonebankKeys);
        measureKey(theirs, step, echoKeys);
        measureKey(rowsEcho, step, rowsEchoKeys);
    }
    reportPair("arrow key to screen", tonebankKeys.latencyUs, echoKeys.latencyUs, "us");
    const std::string rows = std::to_string(ours.rows());
    row("arrow key to screen, ncurses echo on " + rows + " rows, median",
        quantile(rowsEchoKeys.latencyUs, 0.5), "us");
    row("arrow key to screen, ncurses echo on " + rows + " rows, p99",
        quantile(rowsEchoKeys.latencyUs, 0.99), "us");
    row("arrow key to screen, ratio to the echo on " + rows + " rows at the median",
        quantile(tonebankKeys.latencyUs, 0.5) / quantile(rowsEchoKeys.latencyUs, 0.5), "x");
    row("arrow key to screen, ratio to the echo on " + rows + " rows at p99",
        quantile(tonebankKeys.latencyUs, 0.99) / quantile(rowsEchoKeys.latencyUs, 0.99), "x");
    row("bytes per cursor move (Right), median", quantile(tonebankKeys.rightBytes, 0.5), "bytes");
    row("bytes per cursor move (Right), max", quantile(tonebankKeys.rightBytes, 1.0), "bytes");
    row("bytes per key, ncurses echo median", quantile(echoKeys.rightBytes, 0.5), "bytes");
    row("bytes per key, ncurses echo on " + rows + " rows, median",
        quantile(rowsEchoKeys.rightBytes, 0.5), "bytes");
}

// CPU time the process has used: utime + stime from /proc/<pid>/stat, in clock ticks (threads
// that ended included), and the run time of each live thread from its schedstat, in nanoseconds.
struct CpuUse {
    long ticks = 0;
    std::map<std::string, long long> threadNs;
};

// Run time the threads alive at `after` used since `before`; a thread that ended in between is
// not seen, so the figure never goes below zero.
long long threadNsSince(const CpuUse& before, const CpuUse& after) {
    long long total = 0;
    for (const auto& [tid, ns] : after.threadNs) {
        auto it = before.threadNs.find(tid);
        total += ns - (it == before.threadNs.end() ? 0 : it->second);
    }
    return total;
}

CpuUse cpuUse(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    CpuUse use;
    std::ifstream statFile(base + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> after(std::istream_iterator<std::string>(fields), {});
    if (after.size() < 13) throw std::runtime_error("cannot read " + base + "/stat");
    use.ticks = std::stol(after[11]) + std::stol(after[12]);  // fields 14 and 15
    for (const auto& task : std::filesystem::directory_iterator(base + "/task")) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long ns = 0;
        if (schedstat >> ns) use.threadNs[task.path().filename().string()] = ns;
    }
    return use;
}

struct Watched {
    std::string what;
    Session& session;
};

// The programs' CPU use over the same stretch of time, all of them waiting for a key.
void idleCpu(const std::vector<Watched>& programs, const Settings& settings) {
    std::vector<CpuUse> before;
    for (const Watched& p : programs) require(p.session.waitForIdle());
    for (const Watched& p : programs) before.push_back(cpuUse(p.session.process().pid()));
    std::this_thread::sleep_for(std::chrono::seconds(settings.idleSeconds));
    const double tickMs = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    const std::string over = " over " + std::to_string(settings.idleSeconds) + " s";
    for (std::size_t k = 0; k < programs.size(); ++k) {
        const CpuUse after = cpuUse(programs[k].session.process().pid());
        row("idle CPU, " + programs[k].what + " (utime+stime)" + over,
            static_cast<double>(after.ticks - before[k].ticks) * tickMs, "ms");
        row("idle CPU, " + programs[k].what + " (all threads' run time)" + over,
            static_cast<double>(threadNsSince(before[k], after)) / 1e6, "ms");
    }
}

// From the fork to `text` on the screen, for a fresh start of a program each time.
// Tonebank is started with an audio device and without, in turn with the echo.
void startTimes(const std::filesystem::path& directory, const Settings& settings) {
    std::vector<double> ours, silent, theirs;
    for (int k = 0; k < settings.startSamples; ++k) {
        for (bool audioDevice : {true, false}) {
            const Clock::time_point start = Clock::now();
            Session session(tonebankOptions(directory, audioDevice));
            require(session.waitForTextAnywhere("Sound Editor for Wamblo:Vorticons"));
            (audioDevice ? ours : silent).push_back(microseconds(Clock::now() - start));
        }
        const Clock::time_point start = Clock::now();
        Session session(echoOptions());
        require(session.waitForText(1, 1, "ready"));
        theirs.push_back(microseconds(Clock::now() - start));
    }
    reportPair("start to title screen", ours, theirs, "us");
    row("start to title screen, no audio device, median", quantile(silent, 0.5), "us");
    row("start to title screen, no audio device, p99", quantile(silent, 0.99), "us");
}

Settings parse(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--key-samples")
            settings.keySamples = value;
        else if (name == "--idle-seconds")
            settings.idleSeconds = value;
        else if (name == "--start-samples")
            settings.startSamples = value;
        else
            throw std::runtime_error("unknown option " + name);
    }
    return settings;
}

int run(const Settings& settings) {
    testing::TempDir directory, silentDirectory;  // one bank each: a bank has one editor
    testing::writeFile(directory.path() / "SOUNDS.CK1", benchBank());
    testing::writeFile(silentDirectory.path() / "SOUNDS.CK1", benchBank());
    {
        auto ours = startTonebank(directory.path());
        auto theirs = startEcho();
        keyLatency(*ours, *theirs, settings);
        auto silent = startTonebank(silentDirectory.path(), false);
        idleCpu({{"tonebank", *ours},
                 {"tonebank, no audio device", *silent},
                 {"ncurses echo", *theirs}},
                settings);
    }
    startTimes(directory.path(), settings);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(parse(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tonebank-pty-bench: %s\n", error.what());
        return 1;
    }
}
