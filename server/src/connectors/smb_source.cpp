#include <fcntl.h>
#include <libsmbclient.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

#include "connectors/source.h"

namespace vesk {
namespace {

// Percent-encodes one path segment for an smb:// URL (libsmbclient decodes it again).
std::string url_segment(const std::string& v) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : v) {
    // Bytes from 0x80 up pass unchanged, so UTF-8 names stay as they are. Others are split into
    // two hex digits: "#" is 0x23, giving "%23", which keeps it from being read as URL syntax.
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~' || ch >= 0x80) out += static_cast<char>(ch);
    else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

std::string url_path(const std::string& rel) {
  std::string out;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    std::string seg = rel.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Each piece brings its own leading slash and empty ones vanish, so "a//b c/" becomes
    // "/a/b%20c" and an empty path stays empty.
    if (!seg.empty()) out += "/" + url_segment(seg);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Why an SMB call failed, in the administrator's terms.
std::string reason(int err) {
  return err == EACCES || err == EPERM ? "access denied (check the user and password)"
         : err == ENOENT               ? "no such share or folder"
         : err == ETIMEDOUT || err == EHOSTUNREACH || err == ECONNREFUSED || err == ECONNRESET || err == ECONNABORTED ||
                   err == ENOTCONN || err == EPIPE
             ? "the file server does not answer"
             : std::strerror(err);
}

// Copies into a fixed-size buffer owned by the library. Text that is too long is cut, and the last
// byte is set by hand because strncpy does not terminate a cut string.
void copy_to(char* dst, int len, const std::string& v) {
  if (len <= 0) return;
  std::strncpy(dst, v.c_str(), static_cast<size_t>(len) - 1);
  dst[len - 1] = '\0';
}

// libsmbclient keeps its configuration in process-wide state that every context reads and that making or
// freeing a context rewrites: two shares used at once from two threads (a connection test beside a crawl)
// corrupt it and end the process. Every call into it holds this lock.
std::mutex& smb_lock() {
  static std::mutex m;
  return m;
}

// One libsmbclient context per crawl: contexts are not shared between threads, and the credentials travel
// through the context's user data, never through the URL (so they appear in no error message).
class SmbSource : public ShareSource {
 public:
  SmbSource(const ShareAddress& where, int timeout_ms) : spec_(where) {
    std::lock_guard lock(smb_lock());
    ctx_ = smbc_new_context();
    if (!ctx_) throw SourceError("Cannot start the SMB client");
    smbc_setOptionUserData(ctx_, this);
    smbc_setFunctionAuthDataWithContext(ctx_, &SmbSource::auth);
    smbc_setTimeout(ctx_, timeout_ms);
    smbc_setOptionNoAutoAnonymousLogin(ctx_, where.username.empty() ? 0 : 1);
    smbc_setDebug(ctx_, 0);
    if (!smbc_init_context(ctx_)) {
      smbc_free_context(ctx_, 1);
      ctx_ = nullptr;
      throw SourceError(std::string("Cannot start the SMB client: ") + std::strerror(errno));
    }
    std::string path = where.path;
    std::replace(path.begin(), path.end(), '\\', '/');
    // The host may carry a port ("files.example:4450").
    base_ = "smb://" + where.host + "/" + url_segment(where.share) + url_path(path);
  }
  ~SmbSource() override {
    std::lock_guard lock(smb_lock());
    if (ctx_) smbc_free_context(ctx_, 1);
  }

  std::vector<std::string> first_entries(size_t limit) override {
    std::vector<std::string> out;
    walk("", 1, [&](const std::string& name, bool dir, const struct stat&) {
      out.push_back(name + (dir ? "/" : ""));
      return out.size() < limit;
    });
    // The limit cuts in the server's order before sorting, so a shortened list need not hold the
    // alphabetically first names.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<ShareFile> list_files(size_t limit, int max_depth) override {
    std::vector<ShareFile> out;
    std::function<void(const std::string&, int)> descend = [&](const std::string& rel, int depth) {
      std::vector<std::string> dirs;
      // Subfolders are only collected here and entered after walk has closed this folder, so one
      // directory handle is open at a time however deep the tree is. A subfolder that cannot be
      // opened throws and ends the whole listing.
      walk(rel, depth, [&](const std::string& name, bool dir, const struct stat& st) {
        std::string child = rel.empty() ? name : rel + "/" + name;
        if (dir) dirs.push_back(child);
        else out.push_back({child, static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtime)});
        return out.size() < limit;
      });
      // The base folder counts as depth 1, so max_depth 2 covers it and its direct subfolders.
      if (depth >= max_depth) return;
      for (const auto& d : dirs)
        if (out.size() < limit) descend(d, depth + 1);
    };
    descend("", 1);
    return out;
  }

  std::string read(const std::string& rel_path, int64_t max_bytes) override {
    std::string url = base_ + url_path(rel_path);
    std::lock_guard lock(smb_lock());
    SMBCFILE* f = smbc_getFunctionOpen(ctx_)(ctx_, url.c_str(), O_RDONLY, 0);
    if (!f) {
      int err = errno;
      throw SourceError("Cannot open " + unc_path(spec_, rel_path) + ": " + (err == ENOENT ? "no such file" : reason(err)));
    }
    std::string data;
    char buf[65536];
    for (;;) {
      ssize_t n = smbc_getFunctionRead(ctx_)(ctx_, f, buf, sizeof buf);
      if (n < 0) {
        int err = errno;
        smbc_getFunctionClose(ctx_)(ctx_, f);
        throw SourceError("Cannot read " + unc_path(spec_, rel_path) + ": " + reason(err));
      }
      if (n == 0) break;
      data.append(buf, static_cast<size_t>(n));
      if (static_cast<int64_t>(data.size()) > max_bytes) {
        smbc_getFunctionClose(ctx_)(ctx_, f);
        throw FileTooLarge(rel_path + " is larger than the limit");
      }
    }
    smbc_getFunctionClose(ctx_)(ctx_, f);
    return data;
  }

 private:
  // Static because the C library needs a plain function pointer. An empty domain leaves the
  // workgroup the library proposed in place.
  static void auth(SMBCCTX* c, const char*, const char*, char* wg, int wglen, char* un, int unlen, char* pw, int pwlen) {
    auto* self = static_cast<SmbSource*>(smbc_getOptionUserData(c));
    if (!self) return;
    if (!self->spec_.domain.empty()) copy_to(wg, wglen, self->spec_.domain);
    copy_to(un, unlen, self->spec_.username);
    copy_to(pw, pwlen, self->spec_.password);
  }

  // Calls `visit` for each entry of one folder (not "." and ".."); stops early when it returns false.
  void walk(const std::string& rel, int, const std::function<bool(const std::string&, bool, const struct stat&)>& visit) {
    std::string url = base_ + url_path(rel);
    std::lock_guard lock(smb_lock());
    SMBCFILE* dir = smbc_getFunctionOpendir(ctx_)(ctx_, url.c_str());
    if (!dir) {
      int err = errno;
      throw SourceError("Cannot open " + unc_path(spec_, rel) + ": " + reason(err));
    }
    auto readplus = smbc_getFunctionReaddirPlus2(ctx_);
    struct stat st {};
    while (const libsmb_file_info* info = readplus(ctx_, dir, &st)) {
      std::string name = info->name ? info->name : "";
      if (name.empty() || name == "." || name == "..") continue;
      if (!visit(name, S_ISDIR(st.st_mode), st)) break;
    }
    smbc_getFunctionClosedir(ctx_)(ctx_, dir);
  }

  ShareAddress spec_;
  SMBCCTX* ctx_ = nullptr;
  std::string base_;
};

}  // namespace

std::unique_ptr<ShareSource> open_smb_source(const ShareAddress& where, int timeout_ms) {
  return std::make_unique<SmbSource>(where, timeout_ms);
}

}  // namespace vesk
