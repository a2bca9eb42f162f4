/*
 * Builds a ZIP archive front to back and streams it to the caller's output, so nothing already
 * written is ever revisited. WriteZip derives the folders from the entry names, writes a local
 * header for each folder and file followed by the file's deflated bytes, and keeps a Record of
 * each. A running offset counts the bytes sent; the records carry it into the central directory,
 * which can only be built once the last entry is out. Failures come back as text, and one may be
 * returned after part of the archive has already gone to the stream.
 */
#include "cli/ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <set>

namespace kestova {
namespace {

// The record signatures and fields of the ZIP format (PKWARE's APPNOTE).
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr std::uint16_t kVersion = 20;        // 2.0: folders and deflate
constexpr std::uint16_t kUtf8Names = 0x0800;  // general purpose flag, bit 11
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kExtendedTimestamp = 0x5455;  // "UT": the modification time, UTC
constexpr std::uint32_t kDosFolderAttribute = 0x10;
// The largest 32-bit value is itself refused, because ZIP reserves it to say that the real number
// is in the 64-bit extension.
constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();

// Collects a record in memory, numbers with the low byte first whatever the byte order of the
// machine: kLocalHeader, 0x04034b50, goes out as 50 4B 03 04.
class Bytes {
 public:
  void U16(std::uint16_t value) {
    bytes_ += static_cast<char>(value & 0xFF);
    bytes_ += static_cast<char>(value >> 8);
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value & 0xFFFF));
    U16(static_cast<std::uint16_t>(value >> 16));
  }
  void Text(const std::string& text) { bytes_ += text; }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

// The DOS date and time fields of `time` (UTC), which cannot say a year before 1980.
struct DosTime {
  std::uint16_t time;
  std::uint16_t date;
};

// Packs hours, minutes and half seconds into one field, and years since 1980, month and day into
// the other. 13:45:31 becomes 13<<11 | 45<<5 | 15 = 28079, and 5 March 2024 becomes 44<<9 | 3<<5 |
// 5 = 22629. The odd second is lost here; the extended timestamp keeps it.
DosTime DosTimeOf(std::time_t time) {
  using namespace std::chrono;
  const sys_seconds at{seconds{time}};
  const auto day = floor<days>(at);
  year_month_day date{day};
  hh_mm_ss clock{at - day};
  // An earlier date would make the year part negative, so it becomes midnight on 1 January 1980.
  if (date.year() < year{1980}) {
    date = year{1980} / January / 1;
    clock = hh_mm_ss<seconds>{seconds{0}};
  }
  return {
      static_cast<std::uint16_t>((clock.hours().count() << 11) | (clock.minutes().count() << 5) |
                                 (clock.seconds().count() / 2)),
      static_cast<std::uint16_t>(((static_cast<int>(date.year()) - 1980) << 9) |
                                 (static_cast<unsigned>(date.month()) << 5) |
                                 static_cast<unsigned>(date.day()))};
}

// The extended-timestamp field: the modification time in seconds since 1970, UTC.
std::string TimestampField(std::time_t time) {
  Bytes field;
  field.U16(kExtendedTimestamp);
  // The length of what follows: one flag byte and the four bytes of the time. With its four-byte
  // head the whole field is nine bytes.
  field.U16(5);
  field.Text(std::string(1, '\x01'));  // the modification time follows
  // A time before 1970 is written as 0 rather than wrapping to a date far in the future.
  field.U32(static_cast<std::uint32_t>(std::max<std::time_t>(time, 0)));
  return field.str();
}

// Compresses all of `content` in one call. The caller must have checked that the size fits 32
// bits, since zlib's input count is a uInt.
std::optional<std::string> Deflate(const std::string& content, std::string* deflated) {
  z_stream stream{};
  // Raw deflate (no zlib header): the ZIP entry is the bare stream.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return "zlib could not start to compress";
  }
  // deflateBound gives the worst case, which can exceed the input, so a single deflate call has
  // room to finish.
  deflated->resize(deflateBound(&stream, static_cast<uLong>(content.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(deflated->data());
  stream.avail_out = static_cast<uInt>(deflated->size());
  const int result = deflate(&stream, Z_FINISH);
  deflated->resize(stream.total_out);
  deflateEnd(&stream);
  // With Z_FINISH, only Z_STREAM_END means that the whole input was consumed and the stream
  // closed.
  if (result != Z_STREAM_END) return "zlib could not compress";
  return std::nullopt;
}

// What the central directory must repeat about an entry already written; `offset` is where its
// local header starts.
struct Record {
  std::string name;
  std::uint16_t method;
  std::uint32_t crc;
  std::uint32_t compressed;
  std::uint32_t size;
  std::uint32_t offset;
  bool folder;
};

// Every folder the entries' names lie in ("a/" and "a/b/" for "a/b/c"), each once, parents first.
std::vector<std::string> FoldersOf(const std::vector<ArchiveEntry>& entries) {
  std::vector<std::string> folders;
  std::set<std::string> seen;
  for (const ArchiveEntry& entry : entries) {
    // Cutting after each slash from left to right puts parents first: "a/b/c" gives "a/" at slash
    // 1 and "a/b/" at slash 3, and nothing for "c". A name without a slash adds no folder.
    for (std::size_t slash = entry.name.find('/'); slash != std::string::npos;
         slash = entry.name.find('/', slash + 1)) {
      const std::string folder = entry.name.substr(0, slash + 1);
      if (seen.insert(folder).second) folders.push_back(folder);
    }
  }
  return folders;
}

// The central directory of `records`, which begins at `offset`, and its end record.
std::string CentralDirectory(const std::vector<Record>& records, const DosTime& dos,
                             const std::string& timestamp, std::uint64_t offset) {
  const std::uint64_t directory_offset = offset;
  Bytes directory;
  for (const Record& record : records) {
    directory.U32(kCentralHeader);
    directory.U16(kVersion);  // made by MS-DOS (FAT) attributes, version 2.0
    directory.U16(kVersion);
    directory.U16(kUtf8Names);
    directory.U16(record.method);
    directory.U16(dos.time);
    directory.U16(dos.date);
    directory.U32(record.crc);
    directory.U32(record.compressed);
    directory.U32(record.size);
    directory.U16(static_cast<std::uint16_t>(record.name.size()));
    directory.U16(static_cast<std::uint16_t>(timestamp.size()));
    directory.U16(0);  // no comment
    directory.U16(0);  // on the first disk
    directory.U16(0);  // no internal attributes
    // Read as an MS-DOS attribute because the high byte of the "made by" field above is zero.
    directory.U32(record.folder ? kDosFolderAttribute : 0);
    directory.U32(record.offset);
    directory.Text(record.name);
    directory.Text(timestamp);
  }
  Bytes end;
  end.U32(kEndOfCentralDirectory);
  end.U16(0);
  end.U16(0);
  // The count appears twice, for this disk and for the whole archive; with a single disk they are
  // equal.
  end.U16(static_cast<std::uint16_t>(records.size()));
  end.U16(static_cast<std::uint16_t>(records.size()));
  end.U32(static_cast<std::uint32_t>(directory.str().size()));
  end.U32(static_cast<std::uint32_t>(directory_offset));
  end.U16(0);
  return directory.str() + end.str();
}

}  // namespace

std::optional<std::string> WriteZip(std::ostream& out, const std::vector<ArchiveEntry>& entries,
                                    std::time_t time) {
  const DosTime dos = DosTimeOf(time);
  const std::string timestamp = TimestampField(time);
  std::vector<Record> records;
  std::uint64_t offset = 0;
  // Needs the CRC and sizes complete in `record`, as the header goes out before the data. `offset`
  // grows by exactly what was written, or every later record would point to the wrong place.
  auto write_local = [&](const Record& record, const std::string& data) {
    Bytes header;
    header.U32(kLocalHeader);
    header.U16(kVersion);
    header.U16(kUtf8Names);
    header.U16(record.method);
    header.U16(dos.time);
    header.U16(dos.date);
    header.U32(record.crc);
    header.U32(record.compressed);
    header.U32(record.size);
    header.U16(static_cast<std::uint16_t>(record.name.size()));
    header.U16(static_cast<std::uint16_t>(timestamp.size()));
    header.Text(record.name);
    header.Text(timestamp);
    out << header.str() << data;
    offset += header.str().size() + data.size();
  };
  for (const std::string& folder : FoldersOf(entries)) {
    if (folder.size() > 0xFFFF) return "the name " + folder + " is too long for a ZIP archive";
    // The record takes `offset` before write_local advances it. A folder has no data, so its CRC
    // and sizes are zero, and its name keeps the final slash.
    records.push_back({folder, kStored, 0, 0, 0, static_cast<std::uint32_t>(offset), true});
    write_local(records.back(), "");
  }
  for (const ArchiveEntry& entry : entries) {
    if (entry.name.size() > 0xFFFF) return "the name " + entry.name + " is too long";
    // Checked before compressing, so the casts to 32 bits below lose nothing of the content size
    // or the offset.
    if (entry.content.size() >= kLargest || offset >= kLargest) {
      return entry.name + " is too large for a ZIP archive without its 64-bit extension";
    }
    std::string deflated;
    if (auto failure = Deflate(entry.content, &deflated)) return *failure;
    // The CRC covers the original bytes, not the deflated ones.
    const auto crc = static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(entry.content.data()),
              static_cast<uInt>(entry.content.size())));
    records.push_back({entry.name, kDeflated, crc, static_cast<std::uint32_t>(deflated.size()),
                       static_cast<std::uint32_t>(entry.content.size()),
                       static_cast<std::uint32_t>(offset), false});
    write_local(records.back(), deflated);
  }
  // Catches what the check in the loop cannot see: the last entry pushing the offset over the
  // limit, or more records than the 16-bit count holds.
  if (offset >= kLargest || records.size() > 0xFFFF) {
    return "the archive is too large for a ZIP archive without its 64-bit extension";
  }
  out << CentralDirectory(records, dos, timestamp, offset);
  out.flush();
  // A stream that failed earlier stays failed, so this one test after the flush covers every write
  // above.
  if (!out) return "the archive could not be written";
  return std::nullopt;
}

}  // namespace kestova
