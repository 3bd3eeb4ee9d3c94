// Writing whole files through a temporary file, and writing to descriptors.
#include "common/file_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/file_contents.h"
#include "common/text.h"
#include "manifest/temp_repo.h"

namespace zandrel {
namespace {

using testing_support::names_in;
using testing_support::slurp;
using testing_support::TempRepo;

// Gives the permission bits with the set-ID and sticky bits but without the file type. When stat
// fails, the test is marked as failed and the result is 0, as the struct starts out zeroed.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(WriteFileAtomicallyTest, CreatesTheFileAndLeavesNothingElse) {
  TempRepo tmp;
  // The process-wide mask decides the mode of a new file, 0666 without 022 being 0644. It is put
  // back before any ASSERT can leave the test.
  const mode_t old_mask = ::umask(022);
  const auto written = write_file_atomically(tmp.base() / "report.json", "{}\n");
  ::umask(old_mask);
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(written.value(), 3u);
  EXPECT_EQ(slurp(tmp.base() / "report.json"), "{}\n");
  EXPECT_EQ(mode_of(tmp.base() / "report.json"), 0644u);
  EXPECT_EQ(names_in(tmp.base()), std::vector<std::string>{"report.json"});
}

TEST(WriteFileAtomicallyTest, PiecesFromAProducerMakeOneFile) {
  TempRepo tmp;
  const auto path = tmp.file("report.json", "the old report\n");
  // This form takes a function that hands over the content piece by piece through the sink. An
  // empty piece is allowed and adds nothing.
  const auto written = write_file_atomically(path, [](const TextSink& sink) {
    sink("{");
    sink("");
    // Piece i is 100 times the letter at i % 26. Piece 0 is "a" and piece 999 is "l", because 999
    // % 26 is 11. The total is 1 + 1000 * 100 + 2 = 100003 bytes.
    for (int i = 0; i < 1000; ++i) sink(std::string(100, static_cast<char>('a' + i % 26)));
    sink("}\n");
  });
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(written.value(), 100003u);
  const std::string text = slurp(path);
  ASSERT_EQ(text.size(), 100003u);
  EXPECT_EQ(text.substr(0, 4), "{aaa");
  EXPECT_EQ(text.substr(text.size() - 5), "lll}\n");  // piece 999 is "l" * 100
  EXPECT_EQ(names_in(tmp.base()), std::vector<std::string>{"report.json"});
}

TEST(WriteFileAtomicallyTest, ReplacesAnExistingFileAndKeepsItsPermissions) {
  TempRepo tmp;
  // The old text is longer than the new one, so a write over it without truncation would leave a
  // tail that the comparison below finds.
  const auto path = tmp.file("out/report.xml", "an old and longer report\n");
  // A new file under a usual mask of 022 would get 0644, so finding 0640 afterwards shows that the
  // mode was taken from the old file.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const auto written = write_file_atomically(path, "new\n");
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(slurp(path), "new\n");
  EXPECT_EQ(mode_of(path), 0640u);
  EXPECT_EQ(names_in(tmp.base() / "out"), std::vector<std::string>{"report.xml"});
}

// A link at the target, wherever it points, is refused: nothing is written
// through it and it stays as it was.
// [unit->ZR-OUTPUT-LINK-001]
TEST(WriteFileAtomicallyTest, SymbolicLinkAtTheTargetIsRefused) {
  TempRepo tmp;
  const auto real = tmp.file("real/report.sarif", "old");
  const auto dir = tmp.dir("a-dir");
  struct Case {
    std::string link;
    std::filesystem::path points_to;
  };
  // The refusal must not depend on what the link leads to: a file by absolute or relative path, a
  // directory, nothing, or the link itself, which could not be resolved at all.
  const Case cases[] = {
      {"to-file.sarif", real},
      {"relative.sarif", "real/report.sarif"},
      {"to-directory.sarif", dir},
      {"to-nowhere.sarif", tmp.base() / "missing/report.sarif"},
      {"to-itself.sarif", "to-itself.sarif"},
  };
  for (const Case& c : cases) {
    std::filesystem::create_symlink(c.points_to, tmp.base() / c.link);
  }
  // Taken after the links are made, so the later comparison covers both the links and any
  // temporary file.
  const std::vector<std::string> before = names_in(tmp.base());
  for (const Case& c : cases) {
    const auto link = tmp.base() / c.link;
    const std::string message = "cannot write to " + link.string() +
                                ": it is a symbolic link (a report is never written through one)";
    // The check made ahead of time and the write itself must refuse with the same words, so a
    // caller gets one message whichever call it meets first.
    const auto checked = check_writable(link);
    ASSERT_FALSE(checked.ok()) << c.link;
    EXPECT_EQ(checked.error().message, message);
    const auto written = write_file_atomically(link, "new");
    ASSERT_FALSE(written.ok()) << c.link;
    EXPECT_EQ(written.error().message, message);
    // read_symlink returns the stored text unresolved, so a relative link must still be relative.
    EXPECT_EQ(std::filesystem::read_symlink(link), c.points_to);
  }
  EXPECT_EQ(names_in(tmp.base()), before);
  EXPECT_EQ(slurp(real), "old");
  // A temporary file put beside the link's destination, and not beside the link, would show up
  // here.
  EXPECT_EQ(names_in(tmp.base() / "real"), std::vector<std::string>{"report.sarif"});
  EXPECT_EQ(names_in(dir), std::vector<std::string>{});
}

// A link that appears while the report is written (a race with whoever
// planted it) is replaced by the report, never followed.
TEST(WriteFileAtomicallyTest, LinkSwappedInDuringTheWriteIsReplaced) {
  TempRepo tmp;
  const auto victim = tmp.file("victim.txt", "precious");
  const auto path = tmp.file("out/report.json", "old");
  // When the producer runs, the target has already been accepted as a regular file. Swapping it
  // now tests the last step: putting the temporary file in place must replace the link as a
  // directory entry and not open it.
  const auto written = write_file_atomically(path, [&](const TextSink& sink) {
    sink("new");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(victim, path);
  });
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(slurp(path), "new");
  EXPECT_EQ(slurp(victim), "precious");
}

// The bits that would make a report run as its owner, or keep others'
// files in a directory it is not, are never carried over.
TEST(WriteFileAtomicallyTest, ReplacedFileLosesSetIdAndStickyBits) {
  TempRepo tmp;
  struct Case {
    mode_t before;
    mode_t after;
  };
  // The mode afterwards is the mode before & 0777. For example 04755 loses set-user-ID and becomes
  // 0755, and 07777 loses all three special bits. 0640 has none and must come through unchanged.
  const Case cases[] = {
      {04755, 0755}, {02750, 0750}, {01644, 0644}, {07777, 0777}, {06711, 0711}, {0640, 0640},
  };
  for (const Case& c : cases) {
    const auto path = tmp.file("report.xml", "old");
    ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    // chmod can succeed and still not keep a special bit. Without this check such a case would
    // pass without having tested anything.
    ASSERT_EQ(mode_of(path), c.before) << "the file system keeps no such bits";
    const auto written = write_file_atomically(path, "new");
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(mode_of(path), c.after) << std::oct << c.before;
    EXPECT_EQ(slurp(path), "new");
  }
}

TEST(WriteFileAtomicallyTest, EmptyContentMakesAnEmptyFile) {
  TempRepo tmp;
  const auto path = tmp.file("r.txt", "something");
  // Empty content is still a write: the old text must go, and the file must remain.
  ASSERT_TRUE(write_file_atomically(path, "").ok());
  EXPECT_EQ(slurp(path), "");
}

// Targets that cannot be written: both calls refuse them with the same
// message and create nothing.
TEST(WriteFileAtomicallyTest, UnusableTargetsAreRefusedAlike) {
  TempRepo tmp;
  tmp.file("plain", "x");
  tmp.dir("a-directory");
  // Opening a FIFO for writing normally waits for a reader. There is none here, so an
  // implementation that opened the target first would hang instead of returning this error.
  ASSERT_EQ(::mkfifo((tmp.base() / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string relative;
    std::string reason;
  };
  // The reasons differ by what stands in the way: a parent that is missing, a target that is a
  // directory with or without a trailing slash, and a parent that is a file.
  const Case cases[] = {
      {"missing/r.json", "No such file or directory (os error 2)"},
      {"a-directory", "Is a directory (os error 21)"},
      {"a-directory/", "Is a directory (os error 21)"},
      {"plain/r.json", "Not a directory (os error 20)"},
      {"fifo", "not a regular file"},
  };
  const std::vector<std::string> before = names_in(tmp.base());
  for (const Case& c : cases) {
    const std::filesystem::path path = tmp.base().string() + "/" + c.relative;
    const std::string message = "cannot write to " + path.string() + ": " + c.reason;
    const auto checked = check_writable(path);
    ASSERT_FALSE(checked.ok()) << c.relative;
    EXPECT_EQ(checked.error().message, message);
    const auto written = write_file_atomically(path, "data");
    ASSERT_FALSE(written.ok()) << c.relative;
    EXPECT_EQ(written.error().message, message);
  }
  EXPECT_EQ(names_in(tmp.base()), before);
  // A temporary file made inside the directory, when the directory itself is the target, would be
  // found here.
  EXPECT_EQ(names_in(tmp.base() / "a-directory"), std::vector<std::string>{});
}

TEST(WriteFileAtomicallyTest, ReadOnlyDirectoryIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  TempRepo tmp;
  const auto dir = tmp.dir("locked");
  // Without write permission on the directory no temporary file can be made in it, even though
  // r.json itself does not exist yet. The mode is restored before the assertions, because a failed
  // ASSERT would otherwise leave the directory locked.
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  const auto checked = check_writable(dir / "r.json");
  ::chmod(dir.c_str(), 0755);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().message,
            "cannot write to " + (dir / "r.json").string() + ": Permission denied (os error 13)");
}

// A write that fails half-way (here: the file size limit) must leave the
// old report exactly as it was and no temporary file behind. Run in a child
// so the limit stays there.
// [unit->ZR-OUTPUT-ATOMIC-001]
TEST(WriteFileAtomicallyTest, FailedWriteLeavesTheExistingFileWhole) {
  TempRepo tmp;
  const auto path = tmp.file("report.json", "the old report\n");
  // The child has its own copy of the test's state, so its assertions would not reach the parent.
  // It sends its message through this pipe instead.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit of 4096 bytes lies well below the 100000 to be written, so the write fails after a
    // part is already on disk. With SIGXFSZ ignored, going over the limit gives the error "File
    // too large" instead of ending the child.
    const struct rlimit limit { 4096, 4096 };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto written = write_file_atomically(path, std::string(100000, 'x'));
    // An unexpected success sends "ok", which cannot match the message the parent expects. The
    // child then leaves by _exit, which skips destructors and exit handlers copied from the test.
    const std::string message = written.ok() ? "ok" : written.error().message;
    (void)!::write(pipe_fds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string message;
  char buffer[512];
  // The loop ends when no process holds the write end any more, which is why the parent has to
  // close its own copy first.
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) message.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(message, "cannot write to " + path.string() + ": File too large (os error 27)");
  EXPECT_EQ(slurp(path), "the old report\n");
  EXPECT_EQ(names_in(tmp.base()), std::vector<std::string>{"report.json"});
}

// Starts a child process writing `path` that stops once its first piece is
// in the temporary file, then ends it with `signal_number`. Returns the
// child's wait status.
int interrupt_a_write(const std::filesystem::path& path, int signal_number) {
  // Carries a single byte from child to parent, sent once the first piece has gone through the
  // sink, so the signal cannot arrive too early.
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    // As a shell would start it in the foreground, whatever started the tests.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    // This has to follow the reset to SIG_DFL, because a signal that is ignored at the time of the
    // call stays ignored.
    remove_temporary_files_on_signals();
    (void)write_file_atomically(path, [&](const TextSink& sink) {
      sink(std::string(100000, 'x'));
      (void)!::write(ready[1], "r", 1);
      // pause returns after a handler has run, so the loop keeps the child inside the write until
      // a signal ends it.
      for (;;) ::pause();
    });
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent has closed its own write end, so if the child dies early the read returns 0 and
  // `started` is false, instead of waiting for ever.
  const bool started = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  // The temporary file stands beside the target while the child waits.
  EXPECT_TRUE(started);
  // Two names: the old target and the temporary file. EXPECT is needed here, as ASSERT does not
  // compile in a function that returns a value, and the child must still be ended and waited for.
  EXPECT_EQ(names_in(path.parent_path()).size(), 2u);
  ::kill(pid, signal_number);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(RemoveTemporaryFilesOnSignalsTest, InterruptedWriteLeavesOnlyTheOldFile) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    TempRepo tmp;
    const auto path = tmp.file("report.json", "the old report\n");
    const int status = interrupt_a_write(path, signal_number);
    // Ended by the signal itself, as without the handler.
    ASSERT_TRUE(WIFSIGNALED(status)) << signal_number;
    // A handler that cleaned up and then called exit would hide the interruption from the parent
    // process, so the status must name the very signal sent.
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(names_in(tmp.base()), std::vector<std::string>{"report.json"}) << signal_number;
    EXPECT_EQ(slurp(path), "the old report\n");
  }
}

// A process started with SIGINT ignored (a background job of a script)
// keeps ignoring it; SIGTERM is handled all the same.
TEST(RemoveTemporaryFilesOnSignalsTest, AnIgnoredSignalStaysIgnored) {
  // Signal settings belong to the whole process, so they are changed in a child and cannot affect
  // later tests.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGTERM, SIG_DFL);
    remove_temporary_files_on_signals();
    struct sigaction interrupt {};
    struct sigaction terminate {};
    ::sigaction(SIGINT, nullptr, &interrupt);
    ::sigaction(SIGTERM, nullptr, &terminate);
    // SIGINT must be untouched. SIGTERM must be neither default nor ignored, which means that a
    // handler was installed. The answer travels back as the exit status.
    const bool as_expected = interrupt.sa_handler == SIG_IGN && terminate.sa_handler != SIG_DFL &&
                             terminate.sa_handler != SIG_IGN;
    ::_exit(as_expected ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CheckWritableTest, NamesTheResolvedFileAndLeavesNothing) {
  TempRepo tmp;
  const auto real = tmp.file("real/r.json", "kept");
  std::filesystem::create_symlink(tmp.base() / "real", tmp.base() / "linked-dir");
  tmp.dir("sub");
  struct Case {
    std::filesystem::path path;
    std::filesystem::path file;
  };
  // The value returned is the path with ".." and linked directories resolved. The last case names
  // a file that does not exist: it is accepted, but the check must not create it. The expected
  // paths start from tmp.base(), so that must hold no links itself.
  const Case cases[] = {
      {real, real},
      {tmp.base() / "sub/../real/r.json", real},
      {tmp.base() / "linked-dir/r.json", real},  // links above the file are followed
      {tmp.base() / "real/new.json", tmp.base() / "real/new.json"},
  };
  for (const Case& c : cases) {
    const auto checked = check_writable(c.path);
    ASSERT_TRUE(checked.ok()) << checked.error().message;
    EXPECT_EQ(checked.value(), c.file) << c.path;
  }
  EXPECT_EQ(slurp(real), "kept");
  // Neither new.json nor a trial file may remain after the checks.
  EXPECT_EQ(names_in(tmp.base() / "real"), std::vector<std::string>{"r.json"});
}

TEST(WriteAllTest, ReportsTheFailureOfTheDescriptor) {
  // Opening /dev/full works and each write to it fails for lack of space, so the error comes from
  // the write itself.
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const auto on_full = write_all(full, "text", "standard output");
  ::close(full);
  ASSERT_FALSE(on_full.ok());
  EXPECT_EQ(on_full.error().message,
            "cannot write to standard output: No space left on device (os error 28)");

  // This descriptor is open but only for reading, and a write to it gives the same error as a
  // closed one. The last argument of write_all is the name used in the message.
  const int read_only = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(read_only, 0);
  const auto on_read_only = write_all(read_only, "text", "out.txt");
  ::close(read_only);
  ASSERT_FALSE(on_read_only.ok());
  EXPECT_EQ(on_read_only.error().message,
            "cannot write to out.txt: Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace zandrel
