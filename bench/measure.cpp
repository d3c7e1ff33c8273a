// Runs commands side by side and reports their wall time, user CPU time and
// peak memory.
//
//   brimlow_bench_measure RUNS DIR LABEL PROGRAM [ARG...] [-- LABEL PROGRAM
//                         [ARG...]]...
//
// Each command runs once to warm the page cache, then RUNS times more, the
// commands taking turns so that a slow moment of the host falls on all of
// them alike. A LABEL ending in "*K" (K from 1 to 9) makes one run of the
// command K runs of PROGRAM one after the other, timed together: "floor*3
// cat USERS.BBS" is cat run three times. Every run starts in DIR with
// standard input from /dev/null and standard output and error to /dev/null.
// A PROGRAM without a slash is looked up on PATH. One line per command goes
// to standard output:
//
//   LABEL <median us> <fastest us> <slowest us> <median KiB> <largest KiB>
//         <median user us> <mean user us> <median CPU us> <mean CPU us>
//
// The wall time of a run is taken from just before fork to just after
// wait4. The peak resident memory of a run is the ru_maxrss that wait4
// reports; fields 5 and 6 are the median and the largest of them. The
// user CPU time of a run is the ru_utime that wait4 reports (summed over
// the K runs of a "*K" command); fields 7 and 8 are its median and mean,
// fields 9 and 10 those of its user and system time together (ru_utime
// and ru_stime).
// A first line, "fork-floor 0 0 0 <KiB> <KiB> 0 0 0 0", gives the peak of a child
// that ends right after fork: the kernel counts what a child holds before
// exec into its peak, so a command's peak says something only when it lies
// above that floor. Exits 1 when a run does not end with status 0, and 2 on
// a usage error.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string label;
  int repeat = 1;           // runs of the program per run of the command
  std::vector<char*> argv;  // null-terminated
  std::vector<long> micros;
  std::vector<long> peaksKiB;
  std::vector<long> userMicros;
  std::vector<long> cpuMicros;
};

long nowMicros() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000L + t.tv_nsec / 1000L;
}

// Runs the program once; false when it could not run or did not end with
// status 0. `peakKiB` becomes the run's ru_maxrss, `userMicros` its
// ru_utime, `cpuMicros` its ru_utime and ru_stime together.
bool runProgram(const Command& command, const char* directory, long& peakKiB,
                long& userMicros, long& cpuMicros) {
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return false;
  }
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(directory) != 0) _exit(127);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO) close(null);
    execvp(command.argv[0], command.argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  pid_t done;
  do {
    done = wait4(child, &status, 0, &usage);
  } while (done < 0 && errno == EINTR);
  if (done != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s: the run did not end with status 0\n",
                 command.label.c_str());
    return false;
  }
  peakKiB = usage.ru_maxrss;
  userMicros = static_cast<long>(usage.ru_utime.tv_sec) * 1000000L +
               static_cast<long>(usage.ru_utime.tv_usec);
  cpuMicros = userMicros + static_cast<long>(usage.ru_stime.tv_sec) * 1000000L +
              static_cast<long>(usage.ru_stime.tv_usec);
  return true;
}

// Runs the command once: its program `repeat` times.
bool runOnce(Command& command, const char* directory, bool timed) {
  long peakKiB = 0;
  long userMicros = 0;
  long cpuMicros = 0;
  const long start = nowMicros();
  for (int i = 0; i < command.repeat; ++i) {
    long peak = 0;
    long user = 0;
    long cpu = 0;
    if (!runProgram(command, directory, peak, user, cpu)) return false;
    peakKiB = std::max(peakKiB, peak);
    userMicros += user;
    cpuMicros += cpu;
  }
  const long elapsed = nowMicros() - start;
  if (timed) {
    command.micros.push_back(elapsed);
    command.peaksKiB.push_back(peakKiB);
    command.userMicros.push_back(userMicros);
    command.cpuMicros.push_back(cpuMicros);
  }
  return true;
}

// The peak resident memory of a child that ends at once after fork.
long forkFloorKiB() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  rusage usage{};
  int status = 0;
  while (child > 0 && wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  return child > 0 ? usage.ru_maxrss : -1;
}

long mean(const std::vector<long>& values) {
  long long sum = 0;
  for (long value : values) sum += value;
  return values.empty() ? 0 : static_cast<long>(sum / static_cast<long long>(values.size()));
}

long median(std::vector<long> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s RUNS DIR LABEL PROGRAM [ARG...] "
               "[-- LABEL PROGRAM [ARG...]]...\n",
               self);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return usage(argv[0]);
  const int runs = std::atoi(argv[1]);
  const char* directory = argv[2];
  if (runs < 1) return usage(argv[0]);

  std::vector<Command> commands;
  for (int i = 3; i < argc;) {
    if (i + 1 >= argc || std::strcmp(argv[i + 1], "--") == 0) {
      return usage(argv[0]);
    }
    Command command;
    command.label = argv[i++];
    const std::size_t star = command.label.size() - 2;
    if (command.label.size() > 2 && command.label[star] == '*' &&
        command.label[star + 1] >= '1' && command.label[star + 1] <= '9') {
      command.repeat = command.label[star + 1] - '0';
      command.label.resize(star);
    }
    while (i < argc && std::strcmp(argv[i], "--") != 0) {
      command.argv.push_back(argv[i++]);
    }
    command.argv.push_back(nullptr);
    commands.push_back(std::move(command));
    if (i < argc) ++i;  // the separator
  }

  for (Command& command : commands) {
    if (!runOnce(command, directory, false)) return 1;
  }
  for (int round = 0; round < runs; ++round) {
    for (Command& command : commands) {
      if (!runOnce(command, directory, true)) return 1;
    }
  }

  const long floor = forkFloorKiB();
  std::printf("fork-floor 0 0 0 %ld %ld 0 0 0 0\n", floor, floor);
  for (const Command& command : commands) {
    const std::vector<long>& t = command.micros;
    const std::vector<long>& m = command.peaksKiB;
    std::printf("%s %ld %ld %ld %ld %ld %ld %ld %ld %ld\n", command.label.c_str(),
                median(t), *std::min_element(t.begin(), t.end()),
                *std::max_element(t.begin(), t.end()), median(m),
                *std::max_element(m.begin(), m.end()), median(command.userMicros),
                mean(command.userMicros), median(command.cpuMicros),
                mean(command.cpuMicros));
  }
  return 0;
}
