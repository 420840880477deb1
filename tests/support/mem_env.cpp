/*
 * Serves the Env calls from three tables: nodes_ holds files and directories by folded full path,
 * handles_ the open files, locks_ the byte ranges held. A name is made absolute by FullPath and
 * folded by Key before it is looked up. An open handle shares the contents string with its node,
 * so a write through one handle shows at once through others on the same string. The string also
 * outlives the node, so a handle goes on working after its file is deleted or replaced.
 */
#include "tests/support/mem_env.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime.h"
#include "platform/wildcard.h"

namespace velmora::testing {

namespace {

std::string BaseName(const std::string& full_path) {
  return full_path.substr(full_path.rfind('/') + 1);
}

// Each attribute bit of the entry has to be in the mask: a file with faArchive is not found with
// mask 0, nor a directory without faDirectory.
bool Fits(uint8_t attr, uint8_t mask) {
  return (attr & ~mask) == 0;
}

}  // namespace

MemEnv::MemEnv() {
  // The root has to exist from the start: AddDir stops its recursion there, and ParentIsDir looks
  // it up for names at the top level. Null data marks a directory.
  nodes_["/"] = Node{"", faDirectory, nullptr};
}

std::string MemEnv::Key(std::string_view full_path) {
  std::string key(full_path);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// Needs an absolute path as FullPath returns it: "/a/b" gives "/a", "/a" gives "/", and "/" gives
// itself.
std::string MemEnv::Parent(const std::string& full_path) {
  size_t slash = full_path.rfind('/');
  return slash == 0 ? "/" : full_path.substr(0, slash);
}

// Resolves against cwd_ without looking at the store, so the path need not exist. With cwd_
// "/a/b", "..\C.DBF" becomes "/a/C.DBF"; the case of letters is kept.
std::string MemEnv::FullPath(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  // At the root this gives "//x"; the empty part is skipped below.
  if (path.empty() || path[0] != '/') path = cwd_ + "/" + path;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    // Without a further slash the part runs to the end, and i then passes path.size(), which ends
    // the loop.
    size_t slash = std::min(path.find('/', i), path.size());
    std::string part = path.substr(i, slash - i);
    i = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." at the root stays at the root.
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  std::string full;
  for (const std::string& part : parts) full += "/" + part;
  return full.empty() ? "/" : full;
}

// Takes relative and full paths alike, as resolving a full path again changes nothing. The pointer
// holds until that node is erased, because a std::map does not move its entries.
MemEnv::Node* MemEnv::Find(std::string_view name) {
  auto it = nodes_.find(Key(FullPath(name)));
  return it == nodes_.end() ? nullptr : &it->second;
}

const MemEnv::Node* MemEnv::Find(std::string_view name) const {
  return const_cast<MemEnv*>(this)->Find(name);
}

bool MemEnv::ParentIsDir(const std::string& full_path) const {
  auto it = nodes_.find(Key(Parent(full_path)));
  return it != nodes_.end() && (it->second.attr & faDirectory);
}

void MemEnv::AddDir(std::string_view path) {
  std::string full = FullPath(path);
  if (full == "/") return;
  // Parents first, down from the root, so that each new node has a directory above it.
  AddDir(Parent(full));
  Node& node = nodes_[Key(full)];
  // An existing directory keeps its spelling and attributes; a file of that name gives way to the
  // directory.
  if (!(node.attr & faDirectory)) node = Node{BaseName(full), faDirectory, nullptr};
}

void MemEnv::AddFile(std::string_view path, std::string_view bytes, uint8_t attr) {
  std::string full = FullPath(path);
  AddDir(Parent(full));
  // A fresh string even when the file exists, so handles opened earlier keep the old bytes.
  nodes_[Key(full)] = Node{BaseName(full), static_cast<uint8_t>(attr & ~faDirectory),
                           std::make_shared<std::string>(bytes)};
}

bool MemEnv::Exists(std::string_view path) const {
  return Find(path) != nullptr;
}

std::string MemEnv::Contents(std::string_view path) const {
  const Node* node = Find(path);
  return node && node->data ? *node->data : std::string();
}

uint8_t MemEnv::Attributes(std::string_view path) const {
  const Node* node = Find(path);
  return node ? node->attr : 0;
}

void MemEnv::SetToday(int year, int month, int day, int day_of_week) {
  today_[0] = year;
  today_[1] = month;
  today_[2] = day;
  today_[3] = day_of_week;
}

int MemEnv::LockCount() const {
  return static_cast<int>(locks_.size());
}

int MemEnv::FindFiles(std::string_view pattern, uint8_t mask, std::vector<DirEntry>* out) {
  out->clear();
  std::string path(pattern);
  std::replace(path.begin(), path.end(), '\\', '/');
  size_t slash = path.rfind('/');
  // The slash stays on, so that "/X.DBF" searches "/"; an empty string would resolve to the
  // current directory.
  std::string dir = slash == std::string::npos ? cwd_ : FullPath(path.substr(0, slash + 1));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const Node* d = Find(dir);
  if (!d || !(d->attr & faDirectory)) return rePathNotFound;
  std::string dir_key = Key(dir);
  for (const auto& [key, node] : nodes_) {
    // The root is its own parent and would otherwise be listed inside itself. Only direct children
    // pass.
    if (key == "/" || Key(Parent(key)) != dir_key) continue;
    // A pattern ending in a slash has an empty name and finds nothing; no match is still a
    // success, with an empty list.
    if (!name.empty() && WildcardMatch(name, node.name) && Fits(node.attr, mask)) {
      out->push_back({node.name, node.attr, node.data ? node.data->size() : 0});
    }
  }
  // The map runs in folded order; this sorts by the names as spelled, so "B" comes before "a".
  std::sort(out->begin(), out->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return 0;
}

int MemEnv::FindEntry(std::string_view name, uint8_t mask, DirEntry* entry) {
  *entry = DirEntry{};
  std::string full = FullPath(name);
  // Checked before the entry itself, so a missing directory is told apart from a missing file.
  if (!ParentIsDir(full)) return rePathNotFound;
  const Node* node = Find(full);
  if (full == "/" || !node || !Fits(node->attr, mask)) return reFileNotFound;
  *entry = {node->name, node->attr, node->data ? node->data->size() : 0};
  return 0;
}

int MemEnv::ChangeDir(std::string_view dir) {
  std::string full = FullPath(dir);
  const Node* node = Find(full);
  if (!node || !(node->attr & faDirectory)) return rePathNotFound;
  // The directory as the store spells it, component by component.
  std::string spelled;
  // Climbs to the root, putting each stored name in front: "\data\OLD", created as "Data" and
  // "Old", becomes "/Data/Old".
  for (std::string at = full; at != "/"; at = Parent(at)) spelled = "/" + Find(at)->name + spelled;
  cwd_ = spelled.empty() ? "/" : spelled;
  return 0;
}

int MemEnv::SetAttributes(std::string_view name, uint8_t attr) {
  Node* node = Find(name);
  if (!node) return ParentIsDir(FullPath(name)) ? reFileNotFound : rePathNotFound;
  // The directory bit can be neither set nor cleared here.
  uint8_t kept = node->attr & faDirectory;
  node->attr =
      static_cast<uint8_t>(kept | (attr & (faReadOnly | faHidden | faSysFile | faArchive)));
  return 0;
}

int MemEnv::OpenFile(std::string_view name, uint8_t mode, FileHandle* handle) {
  *handle = 0;
  // Only the low two bits of mode count; of their values, 3 is refused.
  uint8_t access = mode & 0x03;
  if (access > omReadWrite) return reInvalidAccess;
  std::string full = FullPath(name);
  if (!ParentIsDir(full)) return rePathNotFound;
  Node* node = Find(full);
  if (!node) return reFileNotFound;
  if (!node->data || (access != omRead && (node->attr & faReadOnly))) return reAccessDenied;
  *handle = next_handle_++;
  // Handles count up from 1 and closed numbers are not handed out again, which leaves 0 to mean no
  // handle.
  handles_[*handle] = Open{node->data, access};
  return 0;
}

int MemEnv::CreateFile(std::string_view name, FileHandle* handle) {
  *handle = 0;
  std::string full = FullPath(name);
  if (!ParentIsDir(full)) return rePathNotFound;
  Node* node = Find(full);
  if (node && (!node->data || (node->attr & faReadOnly))) return reAccessDenied;
  if (node) {
    // Emptied in place, so other handles on this file see it empty too; the node keeps its name
    // and attributes.
    node->data->clear();
  } else {
    node = &nodes_[Key(full)];
    *node = Node{BaseName(full), faArchive, std::make_shared<std::string>()};
  }
  *handle = next_handle_++;
  handles_[*handle] = Open{node->data, omReadWrite};
  return 0;
}

MemEnv::Open* MemEnv::Handle(FileHandle handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

int MemEnv::CloseFile(FileHandle handle) {
  if (!Handle(handle)) return reInvalidHandle;
  std::erase_if(locks_, [&](const Lock& l) { return l.owner == handle; });
  handles_.erase(handle);
  return 0;
}

int MemEnv::ReadAt(FileHandle handle, uint64_t offset, void* buf, uint32_t count, uint32_t* got) {
  *got = 0;
  Open* open = Handle(handle);
  if (!open) return reInvalidHandle;
  if (open->access == omWrite) return reAccessDenied;
  const std::string& data = *open->data;
  // Reading at or behind the end succeeds with 0 bytes. Across the end it is cut: size 10, offset
  // 8, count 5 gives 2.
  if (offset >= data.size()) return 0;
  *got = static_cast<uint32_t>(std::min<uint64_t>(count, data.size() - offset));
  std::memcpy(buf, data.data() + offset, *got);
  return 0;
}

int MemEnv::WriteAt(FileHandle handle, uint64_t offset, const void* buf, uint32_t count,
                    uint32_t* put) {
  *put = 0;
  Open* open = Handle(handle);
  if (!open) return reInvalidHandle;
  if (open->access == omRead) return reAccessDenied;
  // The limit also keeps offset + count below from wrapping around.
  if (offset > (1ull << 32)) return reInvalidParameter;  // a memory store, not a sparse file
  std::string& data = *open->data;
  // A gap is filled with zeros: writing 2 bytes at 10 into a file of 4 makes it 12 long. An
  // overwrite inside the file leaves the size alone.
  if (data.size() < offset + count) data.resize(offset + count, '\0');
  if (count > 0) std::memcpy(data.data() + offset, buf, count);
  *put = count;
  return 0;
}

int MemEnv::FileSize(FileHandle handle, uint64_t* size) {
  *size = 0;
  Open* open = Handle(handle);
  if (!open) return reInvalidHandle;
  *size = open->data->size();
  return 0;
}

int MemEnv::Truncate(FileHandle handle, uint64_t size) {
  Open* open = Handle(handle);
  if (!open) return reInvalidHandle;
  if (open->access == omRead) return reAccessDenied;
  if (size > (1ull << 32)) return reInvalidParameter;
  // Grows the file with zeros as well as cutting it.
  open->data->resize(size, '\0');
  return 0;
}

int MemEnv::Sync(FileHandle handle) {
  return Handle(handle) ? 0 : reInvalidHandle;
}

int MemEnv::RenameFile(std::string_view from, std::string_view to) {
  std::string source = FullPath(from), target = FullPath(to);
  Node* node = Find(source);
  if (!node) return ParentIsDir(source) ? reFileNotFound : rePathNotFound;
  if (!ParentIsDir(target)) return rePathNotFound;
  if (node->attr & faReadOnly) return reAccessDenied;
  // The same key is let through, so a rename can change just the case of the letters.
  if (Key(source) != Key(target) && Find(target)) return reAccessDenied;
  // Copied first because erase destroys the node. The erase has to come before the insert: with
  // equal keys the other order would remove the entry just stored.
  Node moved = *node;
  moved.name = BaseName(target);
  nodes_.erase(Key(source));
  nodes_[Key(target)] = std::move(moved);
  return 0;
}

int MemEnv::ReplaceFile(std::string_view from, std::string_view to) {
  std::string source = FullPath(from), target = FullPath(to);
  Node* node = Find(source);
  if (!node) return ParentIsDir(source) ? reFileNotFound : rePathNotFound;
  if (!ParentIsDir(target)) return rePathNotFound;
  // A directory cannot be replaced. Handles open on an old file keep its contents, as the target
  // gets the source's string.
  if (const Node* old = Find(target); old && !old->data) return reAccessDenied;
  Node moved = *node;
  moved.name = BaseName(target);
  nodes_.erase(Key(source));
  nodes_[Key(target)] = std::move(moved);
  return 0;
}

int MemEnv::DeleteFile(std::string_view name) {
  std::string full = FullPath(name);
  Node* node = Find(full);
  if (!node) return ParentIsDir(full) ? reFileNotFound : rePathNotFound;
  if (!node->data || (node->attr & faReadOnly)) return reAccessDenied;
  nodes_.erase(Key(full));
  return 0;
}

int MemEnv::LockRange(FileHandle handle, uint64_t offset, uint64_t length, uint32_t) {
  Open* open = Handle(handle);
  if (!open) return reInvalidHandle;
  if (length == 0) return 0;
  for (const Lock& l : locks_) {
    // The ranges exclude their ends: offset 0 length 10 and offset 10 length 5 touch but do not
    // overlap.
    bool overlap = offset < l.offset + l.length && l.offset < offset + length;
    // The address of the contents string identifies the file. It stays valid because the owner's
    // handle keeps the string alive and CloseFile drops the locks with the handle. One handle may
    // lock overlapping ranges; each is recorded separately.
    if (l.file == open->data.get() && l.owner != handle && overlap) return reLockViolation;
  }
  locks_.push_back({open->data.get(), handle, offset, length});
  return 0;
}

int MemEnv::UnlockRange(FileHandle handle, uint64_t offset, uint64_t length) {
  if (!Handle(handle)) return reInvalidHandle;
  if (length == 0) return 0;
  auto it = std::find_if(locks_.begin(), locks_.end(), [&](const Lock& l) {
    return l.owner == handle && l.offset == offset && l.length == length;
  });
  if (it == locks_.end()) return reLockViolation;
  // Drops one record, so a range locked twice by the same handle needs two unlocks.
  locks_.erase(it);
  return 0;
}

std::string MemEnv::ErrorMessage(int code) {
  return "Error " + std::to_string(code);
}

void MemEnv::Today(int* year, int* month, int* day, int* day_of_week) {
  *year = today_[0];
  *month = today_[1];
  *day = today_[2];
  *day_of_week = today_[3];
}

}  // namespace velmora::testing
