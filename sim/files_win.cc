// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "files.h"

namespace afipsim {

namespace {

// Implements the file and folder calls on the Win32 API. UserSid and PrivateSecurity build an
// access list that secret files and private folders receive at the moment of their creation, so
// they never exist with a wider one. WriteFile fills a temporary file beside the target and moves
// it over the target once it is closed. Failures are reported as false or an empty string, and
// LastErrorText describes whatever GetLastError holds when it is called.
struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The string form of the user's SID, "" when it cannot be read.
std::string UserSid() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return "";
  Handle token(raw);
  DWORD size = 0;
  // The first call has no buffer and only reports the size needed; the second one fills the
  // buffer.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return "";
  }
  char* text = nullptr;
  // The SID lies inside buffer, which must live until the conversion is done. The text is
  // allocated by Windows and released with LocalFree.
  if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return "";
  }
  std::string sid = text;
  LocalFree(text);
  return sid;
}

// A security descriptor whose protected access list (nothing inherited
// from the folder above) lets the user and SYSTEM alone in, folders
// passing it on to what they hold.
class PrivateSecurity {
 public:
  PrivateSecurity() {
    std::string sid = UserSid();
    if (sid.empty()) return;
    // "D:P" starts a protected list, "A" allows, "OICI" passes the entry on to files and
    // subfolders, "FA" is full access and "SY" is SYSTEM.
    std::string sddl = "D:P(A;OICI;FA;;;" + sid + ")(A;OICI;FA;;;SY)";
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                             &descriptor_, nullptr)) {
      attributes_.lpSecurityDescriptor = descriptor_;
    }
  }
  // LocalFree accepts null, so a descriptor that was never made needs no check.
  ~PrivateSecurity() { LocalFree(descriptor_); }
  // Null when the descriptor could not be made: nothing secret is written.
  SECURITY_ATTRIBUTES* attributes() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

 private:
  // Owned by this object and pointed to by attributes_, so the object must outlive each call that
  // is given its attributes.
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

}  // namespace

bool ReadFile(const std::string& path, std::string* out) {
  Handle file(CreateFileA(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    // INVALID_HANDLE_VALUE is not null, so the pointer would close it as if it were a real handle;
    // releasing it prevents that.
    file.release();
    return false;
  }
  out->clear();
  char buf[65536];
  DWORD n = 0;
  for (;;) {
    // The leading "::" picks the Win32 function; without it the name would mean this namespace's
    // own ReadFile.
    if (!::ReadFile(file.get(), buf, sizeof buf, &n, nullptr)) return false;
    // A successful read of zero bytes marks the end of the file.
    if (n == 0) return true;
    out->append(buf, n);
  }
}

bool WriteFile(const std::string& path, const std::string& data, bool secret) {
  // A name of this process's own, made here (CREATE_NEW) with the final
  // access list: never an older file reused with a looser one.
  static std::atomic<unsigned> serial{0};
  std::string tmp =
      path + ".tmp." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(serial++);
  PrivateSecurity security;
  SECURITY_ATTRIBUTES* attributes = nullptr;
  // The attributes are asked for only when secret. Otherwise they stay null, and the file gets the
  // default access of its folder.
  if (secret && (attributes = security.attributes()) == nullptr) return false;
  HANDLE raw = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, attributes, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS &&
      DeleteFileA(tmp.c_str())) {
    raw = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
  }
  if (raw == INVALID_HANDLE_VALUE) return false;
  Handle file(raw);
  size_t done = 0;
  while (done < data.size()) {
    DWORD n = 0;
    // The API counts in 32 bits while size_t may be wider, so each call writes 1 MiB at most.
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1 << 20));
    if (!::WriteFile(file.get(), data.data() + done, want, &n, nullptr) || n == 0) {
      // The file was opened without sharing, so it must be closed before it can be deleted.
      file.reset();
      DeleteFileA(tmp.c_str());
      return false;
    }
    done += n;
  }
  // release() keeps the destructor from closing the handle again. The move has to wait for this
  // close, because the open handle shares nothing.
  bool closed = CloseHandle(file.release()) != 0;
  if (!closed || !MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(tmp.c_str());
    return false;
  }
  return true;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakePrivateDirs(const std::string& dir) {
  PrivateSecurity security;
  if (security.attributes() == nullptr) return false;
  for (size_t i = 1; i <= dir.size(); ++i) {
    // Both separators count. "C:\sim\state" gives "C:", which is skipped, then "C:\sim" and the
    // whole path.
    if (i < dir.size() && dir[i] != '/' && dir[i] != '\\') continue;
    std::string partial = dir.substr(0, i);
    // A drive ("C:") or the root of one needs no making.
    if (partial.size() <= 3 && partial.size() >= 2 && partial[1] == ':') continue;
    if (FileExists(partial)) continue;
    if (!CreateDirectoryA(partial.c_str(), security.attributes()) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  return true;
}

std::string AbsolutePath(const std::string& path) {
  char buf[MAX_PATH * 4];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
  // When the buffer is too small, the result is the size needed. The function does not check that
  // the path exists, so FileExists does.
  if (n == 0 || n >= sizeof buf || !FileExists(buf)) return "";
  return std::string(buf, n);
}

std::string LastErrorText() {
  // Taken first, before another call can replace the code.
  DWORD code = GetLastError();
  char* text = nullptr;
  // With ALLOCATE_BUFFER, Windows allocates the message and stores its address in text, hence the
  // cast of &text; LocalFree releases it.
  FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = text != nullptr ? text : "error " + std::to_string(code);
  LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace afipsim
