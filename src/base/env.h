// SPDX-License-Identifier: Apache-2.0
// The seam between vexorec and the operating system. Business code never
// calls the OS directly: it asks an Env. PosixEnv (env_posix.cc) is the real
// machine; TestEnv (test_env.h) lets tests fix the clock, the environment,
// the host version and the answers to boxes, and make chosen files refuse
// deletion, without touching the machine where that would be slow or
// impossible.
#ifndef VEXOREC_BASE_ENV_H_
#define VEXOREC_BASE_ENV_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/datetime.h"
#include "base/read_limits.h"

namespace vexorec {

// Host operating-system version as the run reports it: major, minor, build,
// platform id (2 for the NT family, 1 otherwise) and service pack text.
struct HostVersion {
  long major = 0;
  long minor = 0;
  long build = 0;
  long platform = 1;
  std::string service_pack;
};

// The kinds of message box; the names are those of the box log.
enum class BoxKind { kInform, kWarn, kAsk, kStop };

// Variables (name, value) a child process gets besides this process's own.
using EnvironmentAdditions = std::vector<std::pair<std::string, std::string>>;

// Result of a child process. exit_code is -1 when the program could not be
// started at all.
struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// One HTTPS (or HTTP) POST. Peer and host verification are always on;
// ca_file, when not empty, replaces the system's trusted CAs.
struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  long connect_timeout_seconds = 30;
  long timeout_seconds = 120;
  std::string ca_file;
  // The longest body to accept (0: no limit). A longer answer, announced
  // by its Content-Length or passing it while it arrives, is abandoned
  // without being held whole.
  size_t max_body_bytes = 0;
  // The request may reach the server twice without harm (it only reads).
  // Only such a request travels on a connection kept open from an earlier
  // exchange: when a kept connection dies before any byte of the answer,
  // the client cannot tell whether the server got the request, and sends it
  // again on a new one. Any other request always opens its own connection
  // (a resumed TLS session still spares it the full handshake) and is sent
  // once at most.
  bool repeatable = false;
};

// Why a TLS connection could not be set up, as far as the transport can
// tell.
enum class TlsFailure {
  kNone,         // no TLS failure (success, or a failure of another kind)
  kNegotiation,  // no protocol version, suite or key both sides accept
  kUntrusted,    // the server's certificate chain is not trusted
  kWrongName,    // the certificate is for another host name
  kDates,        // the certificate is expired or not yet valid by our clock
};

struct HttpResponse {
  // True when an HTTP answer arrived, whatever its status.
  bool answered = false;
  long status = 0;
  std::string body;
  // The answer's Content-Type header ("" when none), which names the
  // body's charset.
  std::string content_type;
  // Set when not answered: the server could not be reached (host not
  // resolved or connection refused), as opposed to any other failure.
  bool unreachable = false;
  // The transport library's own description of the failure.
  std::string error;
  // Set (with answered false) when the failure was the TLS handshake's.
  TlsFailure tls_failure = TlsFailure::kNone;
  // Set when no HTTP client could be created at all.
  bool no_client = false;
  // Set (with answered false) when the answer was longer than
  // max_body_bytes; the body is then empty.
  bool too_large = false;
};

// Whether a write must survive a power cut. kDurable is for the files the
// ERP's truth rests on (the record of a call that changes a waybill before
// it is sent, the result and error lines of such a call, the access ticket
// and the user's ticket store): the data is flushed to the disk and so is
// the folder entry a create or rename made (fsync of the file and of its
// folder; FlushFileBuffers and MOVEFILE_WRITE_THROUGH). kNone writes just
// as whole and atomic, without the flushes: after a power cut such a file
// may be the older one, or missing, which a query run again mends.
enum class Sync { kNone, kDurable };

// An exclusive lock held while the object lives (see Env::LockFile).
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// What Env::LockShared found.
// kForeign: the file at the lock's name is not one the lock may trust (see
// Env::LockShared and Env::LockFile); LastFileError then gives 5.
enum class LockState { kTaken, kBusy, kUnavailable, kForeign };

// How long a run waits for a lock of its private folder (Env::LockFile):
// those are held only by the user's own runs, each for one login at most
// (its exchange bounded by its connect and answer time-outs), so the wait
// has a fixed bound instead of VEXOREC_LOCK_WAIT.
inline constexpr int kOwnLockWaitSeconds = 300;

class Env {
 public:
  virtual ~Env() = default;

  // Local wall-clock time with milliseconds.
  virtual DateTime Now() = 0;
  // Minutes east of UTC of the machine's zone at the local time `local` (as
  // Now gives it, VEXOREC_NOW's fixed clock included): what makes an
  // instant of a local time. Daylight saving counts as the zone's rules say
  // for that date; 0 when the zone cannot tell.
  virtual int UtcOffsetMinutes(const DateTime& local) = 0;

  // Value of an environment variable; an unset variable reads as "".
  virtual std::string GetEnv(const std::string& name) = 0;

  // --- Files. Paths are used as given (relative to the working folder). ---
  virtual bool FileExists(const std::string& path) = 0;
  // Size in bytes, or -1 when the file cannot be examined.
  virtual int64_t FileSize(const std::string& path) = 0;
  // Last modification time in local time; false when the file is missing.
  virtual bool ModTime(const std::string& path, DateTime* out) = 0;
  // Deletes a file. Returns 0 on success, else the DOS error number
  // (see DosErrorFromErrno), -1 for an error that has no DOS number.
  virtual int DeleteFile(const std::string& path) = 0;
  // The DOS error number of this thread's last failed ReadFile, WriteFile,
  // AppendFile or LockShared: on Windows the system's own (GetLastError), elsewhere
  // errno mapped by DosErrorFromErrno.
  virtual int LastFileError() = 0;
  // Reads the whole file into *out; false when it cannot be read, or when
  // it holds more than `max_bytes` (LastFileError then gives
  // kDosFileTooLarge): such a file is refused without being held whole, so
  // a file of any size (a sparse one of a terabyte) costs at most
  // `max_bytes` of memory. Every read names the bound suited to its file
  // (base/read_limits.h); kDefaultReadLimit when it names none.
  bool ReadFile(const std::string& path, std::string* out, size_t max_bytes = kDefaultReadLimit) {
    return ReadFileBounded(path, out, max_bytes);
  }
  virtual bool ReadFileBounded(const std::string& path, std::string* out, size_t max_bytes) = 0;
  // Reads back a file that this user's runs wrote and that steers what a
  // run does (the stored ticket, the certificate and key cut from the
  // certificate file, outcome records, lock files): the file is opened
  // without following a symlink and judged on the open handle, and read
  // only when it is a regular file owned by the running user (on Windows,
  // the user or Administrators) that no one else may write. False when it
  // is missing, cannot be read or fails that judgement; *planted (when
  // given) is then true only for a file that exists but failed it, which
  // the caller treats as absent and replaces. This default reads without
  // judging; the real Envs judge. A file longer than `max_bytes` is
  // refused as ReadFile refuses it (not counted as planted).
  bool ReadOwnFile(const std::string& path, std::string* out, bool* planted = nullptr,
                   size_t max_bytes = kDefaultReadLimit) {
    return ReadOwnFileBounded(path, out, max_bytes, planted);
  }
  virtual bool ReadOwnFileBounded(const std::string& path, std::string* out, size_t max_bytes,
                                  bool* planted);
  // Replaces the file with exactly `data`, atomically: a reader sees the old
  // file or the new one, never part of one, also when the run is killed
  // midway. The data goes to a new temporary file in the same folder,
  // created exclusively (never through a symlink) with exactly `mode` from
  // its creation, flushed to disk when `sync` is kDurable (and then the
  // folder too, after the rename) and renamed over `path`; a symlink at
  // `path` is replaced, not followed. The temporary name is
  // "." + name + "." + pid + "." + n + ".vexorec-tmp"; such files that a
  // killed run of this user left (its process gone, older than a minute)
  // are removed the first time the run writes into that folder. False when
  // the file could not be replaced (the old one is then untouched). A Windows
  // Env keeps the same contract (CREATE_NEW, MoveFileEx with
  // REPLACE_EXISTING and WRITE_THROUGH); there a mode that gives group and
  // others nothing (0600) means a protected access list for the user and
  // SYSTEM only, set when the temporary file is created, and any other mode
  // the folder's inherited one.
  virtual bool WriteFile(const std::string& path, const std::string& data, int mode = 0644,
                         Sync sync = Sync::kNone) = 0;
  // WriteFile of the concatenation of `parts`, all in the one atomic
  // replacement: a file that must end with a mark (the 0x1A after an
  // answer) is never seen without it. PosixEnv writes the parts in turn, so
  // a content of many megabytes is not copied to add the mark; this
  // default, which WindowsEnv keeps, joins them and calls WriteFile.
  virtual bool WriteFileParts(const std::string& path,
                              std::initializer_list<std::string_view> parts, int mode,
                              Sync sync = Sync::kNone);
  // Opens the file for reading and writing and appends `data`; when that
  // open fails, creates the file (emptying one of that name) with exactly
  // `mode` and writes. A symlink at `path` is followed only to a file inside
  // the folder `path` is in (or a folder below it); a link that leads
  // anywhere else, or to no file, is refused and nothing is created or
  // written (LastFileError then gives 5, access denied). With kDurable the
  // data reaches the disk (fsync; FlushFileBuffers) before this returns
  // true, and so does the folder entry of a file this call created. False
  // when it could not be written whole (and flushed) (disk full, read-only, folder
  // gone): then nothing of it stays, the file is cut back to its earlier
  // size (a file this call created is removed) as far as the system lets,
  // and LastFileError gives the reason. WindowsEnv does not judge links yet
  // and, as in WriteFile, leaves the permissions to the folder.
  virtual bool AppendFile(const std::string& path, const std::string& data, int mode = 0644,
                          Sync sync = Sync::kNone) = 0;
  // AppendFile for a file that must be this process's own from its first
  // line (the run's result and error files, once the run has removed the
  // earlier ones): the `first` call for `path` creates the file
  // exclusively (never an existing file, never through a link) with
  // exactly `mode`; each later call appends only while the name still gives that same
  // file, the user's alone (on Linux also its only link), opened without
  // following a link. False, with *foreign set, when the name holds
  // anything else (a file another user put there, a link, nothing): the
  // line is not written. Other failures as AppendFile's. This default,
  // which TestEnv's fixtures and other forwarding Envs may keep, is
  // AppendFile.
  virtual bool AppendOwnFile(const std::string& path, const std::string& data, int mode, Sync sync,
                             bool first, bool* foreign);
  // Creates a folder and its parents; true when it exists afterwards.
  virtual bool MakeDirs(const std::string& path) = 0;

  // --- Process facilities. ---
  // Runs a program with arguments, no shell, and captures its output.
  // `input` is fed to its standard input. A program named without a folder
  // is searched in the absolute folders of PATH only, never in the working
  // folder (AbsoluteSearchFolders, base/program_search.h; on Windows the
  // name gets ".exe" when it has no extension); one that is not found
  // gives exit_code -1 like one that cannot be started. The program gets
  // this process's environment with `extra_env` (name, value) added, each
  // replacing a variable of that name: a way to hand it a secret that no
  // other user can read, as they can read its command line.
  virtual ProcessResult RunProcess(const std::vector<std::string>& argv,
                                   const std::string& input = "",
                                   const EnvironmentAdditions& extra_env = {}) = 0;
  // Takes the lock that processes sharing a folder take turns on: an
  // exclusive record lock on the whole file at `path` (on Linux an fcntl
  // open-file-description lock, F_SETLK where the kernel has none, which
  // NFS carries to the server; on Windows LockFileEx, which SMB carries),
  // so that processes of any user on any machine that reach the folder
  // exclude each other. The file holds nothing and is never read; it stays
  // after the lock is let go. It is open to exactly the users who may
  // write the folder, so that one who may only read it cannot hold the
  // lock: on Linux it is created (never through a symlink) with read and
  // write for its owner, for the group when the folder is group-writable
  // and for others when it is writable by others; a file of the user's
  // that grants more (as earlier versions made it, 0666) is replaced by
  // one that does not. On Windows it takes the folder's inherited access
  // list. Anything at the name that is not a regular file of a user who
  // may write the folder (a link, FIFO or folder; a file of a user without
  // write access to it) gives kForeign. Waits up to `wait_seconds` for the
  // holder to let go. kTaken sets *lock, held while it lives (and released
  // by the system when the process ends); kBusy when another holder kept
  // it all that time; kUnavailable when the file cannot be opened or
  // locked at all (LastFileError gives the reason).
  virtual LockState LockShared(const std::string& path, int wait_seconds,
                               std::unique_ptr<FileLock>* lock) = 0;
  // Takes an exclusive lock on the file at `path`, a lock file that only
  // the user's own runs take (the private folder's): created 0600 when
  // missing, never through a symlink. Only a regular file of the user's
  // that no one else may open (on Linux no permission for group or others;
  // on Windows no other writer in its access list, not a link or other
  // reparse point) is locked: anything else at the name gives kForeign, so
  // that a file another user left there, and may hold, never makes a run
  // wait. Waits up to `wait_seconds`
  // for the holder to let go: kBusy when it kept the lock all that time;
  // kTaken sets *lock, held while it lives. Processes that share the
  // folder serialise on it; the file itself stays.
  virtual LockState LockFile(const std::string& path, int wait_seconds,
                             std::unique_ptr<FileLock>* lock) = 0;
  // The user's private folder, with a trailing separator: state that
  // carries secrets or decides trust and is kept from one run to the next
  // (TLS sessions, tickets shared by the user's runs, the locks of the
  // user's logins) lives here. On Linux the first of
  // $XDG_RUNTIME_DIR/vexorec, $XDG_CACHE_HOME/vexorec and ~/.cache/vexorec
  // (the account's home when HOME is unset) that is the user's, in a folder
  // of the user's; on Windows %LOCALAPPDATA%\vexorec, else the local
  // application data folder the user's registry names. Created when
  // missing, closed to everyone but the user (0700; a protected access list
  // for the user and SYSTEM), and cleared of every entry another user owns
  // when it is closed and the first time the process uses it. "" when no
  // such folder can be had: nothing is then kept.
  virtual std::string PrivateFolder() = 0;
  virtual HostVersion GetHostVersion() = 0;
  virtual std::string ExecutablePath() = 0;
  virtual std::string CurrentDir() = 0;
  virtual std::string HostName() = 0;
  virtual std::string UserName() = 0;

  // --- User interface. ---
  // Shows a box with Windows-1252 text and caption and waits as the backend
  // does. Returns true for Yes (and for OK); false for No.
  virtual bool ShowBox(BoxKind kind, const std::string& caption, const std::string& text) = 0;
  virtual void Beep() = 0;
  // True when a question shown now would be answered by someone (a
  // terminal, a desktop, or a scripted headless answer still to come);
  // false for a run nobody attends, which then decides by itself where it
  // can. This default says true.
  virtual bool CanAnswer() { return true; }

  // --- Network. ---
  // One exchange. Exchanges of one Env with the same host share what the
  // platform's client keeps: TLS sessions (a later connection resumes the
  // first's session, or one kept from an earlier run, see
  // UseTlsSessionFile; certificate verification is done on every full
  // handshake) and, for repeatable requests, connections the server left
  // open (an answer with "Connection: close" closes its connection).
  virtual HttpResponse HttpPost(const HttpRequest& request) = 0;

  // --- TLS sessions kept from one run to the next. ---
  // Makes the file at `session_file` the store of this Env's TLS sessions,
  // bound to `certificate_bytes`, the content of the run's certificate file
  // (the caller has read it). The sessions stored there are offered again
  // by the later exchanges, each only to the host and port (and TLS
  // settings) it came from and only within its lifetime. A session file
  // that cannot be read whole, is damaged or foreign, or was saved while
  // the certificate file held other bytes, is ignored, without a word.
  // Called before the run's exchanges; a later call naming the session file
  // already in use does nothing.
  virtual void UseTlsSessionFile(const std::string& session_file,
                                 const std::string& certificate_bytes) = 0;
  // Replaces the session file with the sessions the exchanges hold now, as
  // WriteFile does, owner-only (a session carries its master secret), and
  // closes the connections still open with a TLS close_notify (a server
  // that sees a connection end without one may drop its session; a later
  // exchange opens a new one). Does nothing when no session file is in use
  // or no exchange was made since it was read or saved. An Env whose
  // platform keeps TLS sessions beyond the process by itself does nothing
  // in either call.
  virtual void SaveTlsSessions() = 0;
};

// The current instant, milliseconds since 1970-01-01T00:00:00Z: Now() read
// with the machine's offset at that time.
int64_t CurrentInstantMs(Env* env);

// The real machine. The returned object lives for the whole process.
Env* DefaultEnv();

// Maps an errno value to the DOS/Windows error number used in the run's
// messages: EACCES/EPERM 5, ENOENT 2, ENOTDIR 3, EMFILE 4, ENOMEM 8,
// EROFS 19, EBUSY/ETXTBSY 32, EEXIST 80, EINVAL 87, EOVERFLOW 223
// (kDosFileTooLarge, a file too large to read); others -1.
int DosErrorFromErrno(int err);

}  // namespace vexorec

#endif  // VEXOREC_BASE_ENV_H_
