// SPDX-License-Identifier: Apache-2.0
// The real machine behind Env on Windows. Error numbers are the system's
// own (GetLastError); runs sharing a folder lock a file in it; files that the
// Linux build makes 0600 get an access list for the user and SYSTEM only;
// HTTP goes through WinHTTP (winhttp_client.h).
#include <windows.h>
#undef DeleteFile  // Env::DeleteFile, not the Windows macro.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/box_backend.h"
#include "base/env.h"
#include "base/kill_point.h"
#include "base/program_search.h"
#include "base/temp_names.h"
#include "base/text.h"
#include "base/wide_text.h"
#include "base/winhttp_client.h"

namespace vexorec {

namespace {

DateTime FromSystemTime(const SYSTEMTIME& t) {
  return DateTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// "folder/" (or "") and the name after the last separator.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return {"", path};
  return {path.substr(0, sep + 1), path.substr(sep + 1)};
}

bool WriteAll(HANDLE file, const char* data, size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(file, data, chunk, &written, nullptr)) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Quotes one argument for CreateProcess as the C runtime splits it again.
std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

// The string form of the SID of the user the process runs as ("" when the
// process token cannot be read).
std::string ProcessUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  std::string sid;
  char* text = nullptr;
  if (size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
    sid = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return sid;
}

// Security attributes holding the descriptor of an SDDL text, for an
// object created with them.
class SecurityAttributes {
 public:
  explicit SecurityAttributes(const std::string& sddl) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor_, nullptr)) {
      descriptor_ = nullptr;
    }
    attributes_ = {sizeof attributes_, descriptor_, FALSE};
  }
  ~SecurityAttributes() { LocalFree(descriptor_); }
  SecurityAttributes(const SecurityAttributes&) = delete;
  SecurityAttributes& operator=(const SecurityAttributes&) = delete;

  // Null when the text did not give a descriptor.
  SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// Reads what is left of the open file into *out; false on a read error.
// A file longer than `max_bytes` is refused (ERROR_FILE_TOO_LARGE) without
// being held whole.
bool ReadRest(HANDLE file, std::string* out, size_t max_bytes) {
  out->clear();
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buf, sizeof buf, &got, nullptr)) return false;
    if (got == 0) return true;
    if (got > max_bytes - out->size()) {
      out->clear();
      out->shrink_to_fit();
      SetLastError(ERROR_FILE_TOO_LARGE);
      return false;
    }
    out->append(buf, got);
  }
}

// The string form of a SID ("" when it cannot be had).
std::string SidText(PSID sid) {
  std::string out;
  char* text = nullptr;
  if (sid && ConvertSidToStringSidA(sid, &text)) {
    out = text;
    LocalFree(text);
  }
  return out;
}

constexpr char kAdministratorsSid[] = "S-1-5-32-544";
constexpr char kSystemSid[] = "S-1-5-18";

// True when no entry of the access list lets anyone but the user with SID
// `sid`, SYSTEM or Administrators change the file's content or its access
// list. Entries that only a folder's children inherit are not the file's;
// an allowing entry of a kind other than the plain ones is taken as
// letting others in.
bool NoOtherWriter(PACL dacl, const std::string& sid) {
  constexpr ACCESS_MASK kWrite = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER |
                                 GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    switch (header->AceType) {
      case ACCESS_DENIED_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_ACE_TYPE:
      case ACCESS_DENIED_OBJECT_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        continue;
      case ACCESS_ALLOWED_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
        break;
      default:
        return false;
    }
    // The plain allowing entries share one layout: mask, then the SID.
    const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if (!(allowed->Mask & kWrite)) continue;
    const std::string who = SidText(const_cast<DWORD*>(&allowed->SidStart));
    if (who != sid && who != kSystemSid && who != kAdministratorsSid) return false;
  }
  return true;
}

// True when the open `file` is a plain file on disk (not a link or other
// reparse point, not a folder, pipe or device) owned by the user with SID
// `sid` or by Administrators, that nobody else may write (NoOtherWriter).
// A file without an access list is open to everyone.
bool IsUsersAlone(HANDLE file, const std::string& sid) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (sid.empty() || GetFileType(file) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return false;
  }
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::string owner_sid = SidText(owner);
  const bool alone = (owner_sid == sid || owner_sid == kAdministratorsSid) && dacl != nullptr &&
                     NoOtherWriter(dacl, sid);
  LocalFree(descriptor);
  return alone;
}

// Whether a POSIX mode keeps a file from everyone but its owner.
bool IsOwnerOnly(int mode) { return (mode & 077) == 0; }

// True when the open `file` is a file on disk, not a folder, link or other
// reparse point.
bool IsPlainFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// False when something at `path` is a folder, link or other reparse point.
bool IsPlainFileName(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ||
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

class WindowsFileLock : public FileLock {
 public:
  explicit WindowsFileLock(HANDLE file) : file_(file) {}
  ~WindowsFileLock() override { CloseHandle(file_); }  // Closing releases the lock.

 private:
  HANDLE file_;
};

// Takes an exclusive lock on the whole open `file`, trying every 100 ms
// for up to `wait_seconds`; the handle goes to *lock when taken and is
// closed otherwise.
LockState WaitForLock(HANDLE file, int wait_seconds, std::unique_ptr<FileLock>* lock) {
  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(wait_seconds > 0 ? wait_seconds : 0) * 1000;
  for (;;) {
    OVERLAPPED whole{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole)) {
      *lock = std::make_unique<WindowsFileLock>(file);
      return LockState::kTaken;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_SHARING_VIOLATION) {
      CloseHandle(file);
      SetLastError(error);
      return LockState::kUnavailable;
    }
    if (GetTickCount64() >= deadline) {
      CloseHandle(file);
      return LockState::kBusy;
    }
    Sleep(100);
  }
}

class WindowsEnv : public Env {
 public:
  DateTime Now() override {
    if (auto fixed = FixedNow()) return *fixed;
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return FromSystemTime(t);
  }

  int UtcOffsetMinutes(const DateTime& local) override {
    SYSTEMTIME at{};
    at.wYear = static_cast<WORD>(local.year);
    at.wMonth = static_cast<WORD>(local.month);
    at.wDay = static_cast<WORD>(local.day);
    at.wHour = static_cast<WORD>(local.hour);
    at.wMinute = static_cast<WORD>(local.minute);
    at.wSecond = static_cast<WORD>(local.second);
    SYSTEMTIME utc{};
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &at, &utc)) return 0;
    return static_cast<int>((InstantMs(FromSystemTime(at), 0) - InstantMs(FromSystemTime(utc), 0)) /
                            60000);
  }

  std::string GetEnv(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
  }

  bool FileExists(const std::string& path) override {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return !path.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  int64_t FileSize(const std::string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

  bool ModTime(const std::string& path, DateTime* out) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    SYSTEMTIME utc{}, local{};
    if (!FileTimeToSystemTime(&data.ftLastWriteTime, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
      return false;
    }
    *out = FromSystemTime(local);
    return true;
  }

  int DeleteFile(const std::string& path) override {
    KillPoint();
    if (::DeleteFileA(path.c_str())) return 0;
    return static_cast<int>(GetLastError());
  }

  int LastFileError() override { return static_cast<int>(GetLastError()); }

  bool ReadFileBounded(const std::string& path, std::string* out, size_t max_bytes) override {
    out->clear();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The size reserves room only when it is within the bound; the read
    // itself stops at the bound whatever the size said.
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
        static_cast<uint64_t>(size.QuadPart) <= max_bytes) {
      out->reserve(static_cast<size_t>(size.QuadPart));
    }
    const bool ok = ReadRest(file, out, max_bytes);
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return ok;
  }

  // Opened without following a link or other reparse point, judged on the
  // handle (IsUsersAlone).
  bool ReadOwnFileBounded(const std::string& path, std::string* out, size_t max_bytes,
                          bool* planted) override {
    if (planted) *planted = false;
    out->clear();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool own = IsUsersAlone(file, UserSid());
    const bool ok = own && ReadRest(file, out, max_bytes);
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    if (planted) *planted = !own;
    if (!ok) out->clear();
    return ok;
  }

  // A mode that gives group and others nothing (0600) makes the file the
  // user's and SYSTEM's alone: the temporary file is created with a
  // protected access list for them, nothing inherited from the folder, and
  // keeps it through the rename. Any other mode takes the folder's
  // inherited access list. A durable write is flushed (FlushFileBuffers,
  // which on NTFS carries the file's metadata) and renamed with
  // MOVEFILE_WRITE_THROUGH, which returns once the rename is on the disk.
  bool WriteFile(const std::string& path, const std::string& data, int mode, Sync sync) override {
    KillPoint();
    const auto [folder, name] = SplitPath(path);
    if (name.empty()) return false;
    std::unique_ptr<SecurityAttributes> security;
    if (IsOwnerOnly(mode) && !(security = UserOnlyFile())) return false;
    SweepOnce(folder);
    std::string temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int tries = 0; file == INVALID_HANDLE_VALUE && tries < 100; ++tries) {
      temp = folder + TempName(name, static_cast<long>(GetCurrentProcessId()), ++temp_count_);
      file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, security ? security->get() : nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool durable = sync == Sync::kDurable;
    bool ok = WriteAll(file, data.data(), data.size()) && (!durable || FlushFileBuffers(file));
    ok = CloseHandle(file) && ok;
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
    if (ok) KillPoint();
    if (ok && MoveFileExA(temp.c_str(), path.c_str(), flags)) {
      return true;
    }
    const DWORD error = GetLastError();  // what LastFileError reports
    ::DeleteFileA(temp.c_str());
    SetLastError(error);
    return false;
  }

  // `mode` is not used, as in WriteFile. FlushFileBuffers of a durable
  // line carries a new file's entry too on NTFS.
  bool AppendFile(const std::string& path, const std::string& data, int /*mode*/,
                  Sync sync) override {
    KillPoint();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool created = false;
    if (file == INVALID_HANDLE_VALUE) {
      file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      created = true;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    return AppendToOpen(file, path, data, created, sync);
  }

  // As on Linux (env.h); the file is told by its volume and file index.
  bool AppendOwnFile(const std::string& path, const std::string& data, int /*mode*/, Sync sync,
                     bool first, bool* foreign) override {
    KillPoint();
    *foreign = false;
    auto made = own_appends_.find(path);
    if (first || made == own_appends_.end()) {
      // The first line: a new file, never an existing one or a link.
      HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        *foreign = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        SetLastError(*foreign ? ERROR_ACCESS_DENIED : error);
        return false;
      }
      const std::string id = FileId(file);
      const bool ok = AppendToOpen(file, path, data, /*created=*/true, sync);
      if (ok && !id.empty()) own_appends_[path] = id;
      return ok;
    }
    // Later lines: only to the file the first one made, never through a
    // link or other reparse point.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE || FileId(file) != made->second) {
      // Gone, or another file in its place: no longer the run's.
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      *foreign = true;
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    return AppendToOpen(file, path, data, /*created=*/false, sync);
  }

  bool MakeDirs(const std::string& path) override {
    KillPoint();
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
      if (i == path.size() || IsSeparator(path[i])) {
        if (!partial.empty()) CreateDirectoryA(partial.c_str(), nullptr);
      }
      if (i < path.size()) partial += path[i];
    }
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                           const EnvironmentAdditions& extra_env) override;

  // The file takes the folder's inherited access list, so that every user
  // of the folder can open it; it is shared for reading and writing but not
  // for deletion, so it cannot be removed while a run holds it open. It is
  // opened without following a link or other reparse point: one at the
  // name, a folder or anything but a file on disk is kForeign.
  LockState LockShared(const std::string& path, int wait_seconds,
                       std::unique_ptr<FileLock>* lock) override {
    KillPoint();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (!IsPlainFileName(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return LockState::kForeign;
      }
      SetLastError(error);
      return LockState::kUnavailable;
    }
    if (!IsPlainFile(file)) {
      CloseHandle(file);
      SetLastError(ERROR_ACCESS_DENIED);
      return LockState::kForeign;
    }
    return WaitForLock(file, wait_seconds, lock);
  }

  // A file it creates is the user's and SYSTEM's only, as 0600 on Linux;
  // an existing one is locked only when it is the user's alone
  // (IsUsersAlone), opened without following a reparse point.
  LockState LockFile(const std::string& path, int wait_seconds,
                     std::unique_ptr<FileLock>* lock) override {
    KillPoint();
    std::unique_ptr<SecurityAttributes> security = UserOnlyFile();
    if (!security) return LockState::kUnavailable;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, security->get(), OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (!IsPlainFileName(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return LockState::kForeign;
      }
      SetLastError(error);
      return LockState::kUnavailable;
    }
    if (!IsUsersAlone(file, UserSid())) {
      CloseHandle(file);
      SetLastError(ERROR_ACCESS_DENIED);
      return LockState::kForeign;
    }
    return WaitForLock(file, wait_seconds, lock);
  }

  // The version the system really has: RtlGetVersion is not subject to the
  // compatibility shims that make GetVersionEx report an older Windows.
  // %LOCALAPPDATA%\vexorec, else (when that one cannot be the user's: the
  // variable names another user's folder) the local application data
  // folder the user's own registry names, made when missing, owned by the
  // user (or by the Administrators group, the owner of what an elevated
  // run of the user creates) and given a protected access list for the
  // user and SYSTEM only, inherited by what is made inside. What another
  // owner left inside is removed the first time the process uses it.
  std::string PrivateFolder() override {
    const std::string& sid = UserSid();
    if (sid.empty()) return "";
    const std::string sddl = "D:P(A;OICI;FA;;;" + sid + ")(A;OICI;FA;;;SY)";
    SecurityAttributes security(sddl);
    if (!security.get()) return "";
    for (const std::string& base : {GetEnv("LOCALAPPDATA"), RegistryLocalAppData()}) {
      if (base.empty()) continue;
      const std::string folder = base + "\\vexorec";
      if (!CreateDirectoryA(folder.c_str(), security.get()) &&
          (GetLastError() != ERROR_ALREADY_EXISTS || !CloseOwnFolder(folder, sid, sddl))) {
        continue;
      }
      if (cleared_.insert(folder).second) DiscardForeignEntries(folder, sid);
      return folder + "\\";
    }
    return "";
  }

  HostVersion GetHostVersion() override {
    HostVersion v;
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto get_version = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                   reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                             : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!get_version || get_version(&info) != 0) return v;
    v.major = static_cast<long>(info.dwMajorVersion);
    v.minor = static_cast<long>(info.dwMinorVersion);
    v.build = static_cast<long>(info.dwBuildNumber);
    v.platform = static_cast<long>(info.dwPlatformId);
    char service_pack[256] = {};
    WideCharToMultiByte(1252, 0, info.szCSDVersion, -1, service_pack, sizeof service_pack - 1,
                        nullptr, nullptr);
    v.service_pack = service_pack;
    return v;
  }

  std::string ExecutablePath() override {
    char buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
  }

  std::string CurrentDir() override {
    char buf[MAX_PATH * 4];
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
  }

  std::string HostName() override {
    char buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof buf;
    return GetComputerNameA(buf, &size) ? std::string(buf, size) : std::string();
  }

  std::string UserName() override {
    char buf[257] = {};
    DWORD size = sizeof buf;
    return GetUserNameA(buf, &size) ? std::string(buf) : std::string();
  }

  bool CanAnswer() override { return Backend()->CanAnswer(); }

  bool ShowBox(BoxKind kind, const std::string& caption, const std::string& text) override {
    return Backend()->Show(kind, caption, text);
  }

  void Beep() override { Backend()->Beep(); }

  HttpResponse HttpPost(const HttpRequest& request) override {
    KillPoint();
    HttpResponse response = http_.Post(request);
    KillPoint();
    return response;
  }

  // Schannel, under WinHTTP, keeps its client session cache itself and
  // offers no way to export a session or hand one in; nothing to do here.
  void UseTlsSessionFile(const std::string&, const std::string&) override {}
  void SaveTlsSessions() override {}

 private:
  // The "Local AppData" folder of the user's registry ("" when none).
  static std::string RegistryLocalAppData() {
    char buf[MAX_PATH * 4] = {};
    DWORD size = sizeof buf;
    if (RegGetValueA(HKEY_CURRENT_USER,
                     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                     "Local AppData", RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) {
      return "";
    }
    return buf;
  }

  // Removes from `folder` every entry whose owner is neither the user with
  // SID `sid` nor Administrators (an empty folder of another owner too):
  // such an entry was left by someone else when the folder was open.
  static void DiscardForeignEntries(const std::string& folder, const std::string& sid) {
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::pair<std::string, bool>> foreign;
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      HANDLE entry = CreateFileA(
          path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
          nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
          nullptr);
      if (entry == INVALID_HANDLE_VALUE) continue;
      PSID owner = nullptr;
      PSECURITY_DESCRIPTOR descriptor = nullptr;
      std::string owner_sid;
      if (GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
        owner_sid = SidText(owner);
        LocalFree(descriptor);
      }
      CloseHandle(entry);
      if (!owner_sid.empty() && owner_sid != sid && owner_sid != kAdministratorsSid) {
        foreign.emplace_back(path, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const auto& [path, is_folder] : foreign) {
      if (is_folder) {
        RemoveDirectoryA(path.c_str());
      } else {
        ::DeleteFileA(path.c_str());
      }
    }
  }

  // The process user's SID, read once.
  // Gives an existing folder the access list `sddl` when it is a folder
  // (not a link) owned by the user with SID `sid` or by Administrators.
  static bool CloseOwnFolder(const std::string& folder, const std::string& sid,
                             const std::string& sddl) {
    DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return false;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
      return false;
    }
    std::string owner_sid;
    char* text = nullptr;
    if (owner && ConvertSidToStringSidA(owner, &text)) {
      owner_sid = text;
      LocalFree(text);
    }
    LocalFree(descriptor);
    if (owner_sid != sid && owner_sid != "S-1-5-32-544") return false;
    PSECURITY_DESCRIPTOR wanted = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &wanted, nullptr)) {
      return false;
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    bool ok = GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted) && present &&
              SetNamedSecurityInfoA(const_cast<char*>(folder.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    LocalFree(wanted);
    return ok;
  }

  const std::string& UserSid() {
    if (user_sid_.empty()) user_sid_ = ProcessUserSid();
    return user_sid_;
  }

  // Attributes for a file of the user's and SYSTEM's only: full access for
  // both, nothing inherited. Null when they cannot be had.
  std::unique_ptr<SecurityAttributes> UserOnlyFile() {
    const std::string& sid = UserSid();
    if (sid.empty()) return nullptr;
    auto security = std::make_unique<SecurityAttributes>("D:P(A;;FA;;;" + sid + ")(A;;FA;;;SY)");
    return security->get() ? std::move(security) : nullptr;
  }

  // Appends `data` to the open `file` (at `path`, made by the caller when
  // `created`) and closes it, as AppendFile promises.
  static bool AppendToOpen(HANDLE file, const std::string& path, const std::string& data,
                           bool created, Sync sync) {
    const bool durable = sync == Sync::kDurable;
    LARGE_INTEGER zero{};
    LARGE_INTEGER before{};
    bool ok = SetFilePointerEx(file, zero, &before, FILE_END) &&
              WriteAll(file, data.data(), data.size()) && (!durable || FlushFileBuffers(file));
    if (ok && CloseHandle(file)) return true;
    // Nothing of a line that did not reach the disk whole may stay for a
    // reader to take as complete.
    const DWORD error = GetLastError();  // what LastFileError reports
    if (!ok && !created && SetFilePointerEx(file, before, nullptr, FILE_BEGIN)) {
      SetEndOfFile(file);
      if (durable) FlushFileBuffers(file);
    }
    if (!ok) CloseHandle(file);
    if (created) ::DeleteFileA(path.c_str());
    SetLastError(error);
    return false;
  }

  // The volume and file index of the open `file`, as text; "" for
  // anything but a plain file on disk.
  static std::string FileId(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      return "";
    }
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) +
           ":" + std::to_string(info.nFileIndexLow);
  }

  // Removes, once per folder and run, the temporary files of WriteFile that
  // a killed run left: the name pattern, its writer no longer running and
  // untouched for a minute.
  void SweepOnce(const std::string& folder) {
    char full[MAX_PATH * 4];
    std::string name = folder.empty() ? "." : folder;
    DWORD n = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full || !swept_.insert(full).second) return;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + ".*" + kTempSuffix).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME now_ft{};
    GetSystemTimeAsFileTime(&now_ft);
    const ULONGLONG now =
        (static_cast<ULONGLONG>(now_ft.dwHighDateTime) << 32) | now_ft.dwLowDateTime;
    do {
      const DWORD pid = static_cast<DWORD>(TempWriterPid(found.cFileName));
      if (pid == 0 || pid == GetCurrentProcessId()) continue;
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        continue;
      }
      const ULONGLONG written =
          (static_cast<ULONGLONG>(found.ftLastWriteTime.dwHighDateTime) << 32) |
          found.ftLastWriteTime.dwLowDateTime;
      if (now - written < 60ULL * 10000000ULL) continue;  // 100 ns units
      if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid)) {
        bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        CloseHandle(process);
        if (running) continue;
      }
      ::DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }

  BoxBackend* Backend() {
    if (!box_backend_) box_backend_ = MakeBoxBackend(this);
    return box_backend_.get();
  }

  std::unique_ptr<BoxBackend> box_backend_;
  std::string user_sid_;
  std::set<std::string> swept_;
  // The private folders already cleared of what others left.
  std::set<std::string> cleared_;
  unsigned long temp_count_ = 0;
  // The files AppendOwnFile made, by path: their FileId.
  std::map<std::string, std::string> own_appends_;
  WinHttpClient http_;
};

// The file a child program is started from: `name` itself when it holds a
// folder or a drive, else the first file of that name (".exe" added when it
// has no extension) in PATH's absolute folders; "" when there is none.
// CreateProcess's own search would look in the working folder first.
std::string FindProgram(const std::string& name) {
  if (name.find_first_of("/\\:") != std::string::npos) return name;
  const std::string file = name.find('.') == std::string::npos ? name + ".exe" : name;
  const char* path = std::getenv("PATH");
  for (const std::string& folder : AbsoluteSearchFolders(path ? path : "", PathRules::kWindows)) {
    std::string candidate = folder + (IsSeparator(folder.back()) ? "" : "\\") + file;
    DWORD attributes = GetFileAttributesA(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return candidate;
    }
  }
  return "";
}

// Reads a pipe to its end into *sink.
void Drain(HANDLE pipe, std::string* sink) {
  char buf[8192];
  DWORD got = 0;
  while (::ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0) sink->append(buf, got);
}

// The environment block of a child: this process's variables with `extra`
// added, each replacing a variable of its name (names compare without case),
// sorted by name without case as CreateProcess wants it, each entry ended
// by a NUL and the block by another. Empty when there is nothing to add:
// the child then inherits the environment as it is.
std::string ChildEnvironment(const EnvironmentAdditions& extra) {
  if (extra.empty()) return "";
  std::vector<std::string> entries;
  if (char* block = GetEnvironmentStringsA()) {
    for (const char* entry = block; *entry; entry += std::strlen(entry) + 1) {
      const std::string text(entry);
      const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& variable) {
        return text.size() > variable.first.size() && text[variable.first.size()] == '=' &&
               Upper(text.substr(0, variable.first.size())) == Upper(variable.first);
      });
      if (!replaced) entries.push_back(text);
    }
    FreeEnvironmentStringsA(block);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  // The name of an entry is what precedes its first "=" after the first
  // character (the drive entries such as "=C:=C:\" begin with one).
  auto name_of = [](const std::string& entry) {
    return Upper(entry.substr(0, entry.find('=', 1)));
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const std::string& a, const std::string& b) {
    return name_of(a) < name_of(b);
  });
  std::string out;
  for (const std::string& entry : entries) out.append(entry).push_back('\0');
  out.push_back('\0');
  for (auto& entry : entries) SecureZeroMemory(entry.data(), entry.size());
  return out;
}

ProcessResult WindowsEnv::RunProcess(const std::vector<std::string>& argv, const std::string& input,
                                     const EnvironmentAdditions& extra_env) {
  ProcessResult result;
  if (argv.empty()) return result;
  const std::string program = FindProgram(argv[0]);
  if (program.empty()) return result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write, err_read, err_write;
  if (!CreatePipe(&in_read, &in_write, &inherit, 0)) return result;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) {
    CloseHandle(in_read);
    CloseHandle(in_write);
    return result;
  }
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
    for (HANDLE h : {in_read, in_write, out_read, out_write}) CloseHandle(h);
    return result;
  }
  // Only the child's ends are inherited.
  for (HANDLE h : {in_write, out_read, err_read}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  std::string command_line;
  for (const auto& arg : argv) {
    if (!command_line.empty()) command_line += ' ';
    command_line += QuoteArgument(arg);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  // No window: the program runs unseen, as the run itself does. The
  // program's file is named, so CreateProcess searches nothing.
  std::string environment = ChildEnvironment(extra_env);
  BOOL started = CreateProcessA(
      program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
      environment.empty() ? nullptr : environment.data(), nullptr, &startup, &process);
  // The block may hold a secret.
  SecureZeroMemory(environment.data(), environment.size());
  for (HANDLE h : {in_read, out_write, err_write}) CloseHandle(h);
  if (!started) {
    for (HANDLE h : {in_write, out_read, err_read}) CloseHandle(h);
    return result;
  }
  // Both outputs drain while the input is fed, so that no pipe fills.
  std::thread out_thread(Drain, out_read, &result.out);
  std::thread err_thread(Drain, err_read, &result.err);
  WriteAll(in_write, input.data(), input.size());
  CloseHandle(in_write);
  out_thread.join();
  err_thread.join();
  CloseHandle(out_read);
  CloseHandle(err_read);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  result.exit_code = static_cast<int>(code);
  return result;
}

}  // namespace

Env* DefaultEnv() {
  static WindowsEnv* env = new WindowsEnv;
  return env;
}

}  // namespace vexorec
