/*
 * Turns the binary crash message into a CrashReport and the report into JSON bytes for storage and
 * upload. FromCrashMessage checks the sizes before it reads the variable parts and sets valid
 * last, so an early return yields a report that the caller must reject. ToJson does not look at
 * valid, and WriteFile stores whatever bytes it is given.
 */
#include "app_monitor/crash_handler/crash_report.h"

#include <signal.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include "app_monitor/crash_monitor/crash_annotations.h"
#include "app_monitor/crash_monitor/crash_wire.h"

namespace kiln {

namespace {

// As text, an address keeps all 64 bits, where a JSON reader that holds numbers as doubles is
// exact only up to 2^53. The value 255 becomes "0xff".
QString Hex(uint64_t value) { return QStringLiteral("0x") + QString::number(value, 16); }

// Executable mappings with a file behind them: enough to symbolise the backtrace.
QJsonArray ReadModules(qint64 pid) {
  QJsonArray modules;
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  // An unreadable map, for example of a process that has gone, gives an empty list, and the report
  // is still valid without modules.
  if (!maps.open(QIODevice::ReadOnly)) return modules;
  const QList<QByteArray> lines = maps.readAll().split('\n');
  for (const QByteArray& line : lines) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // A line such as "7f10-7f20 r-xp 1000 08:01 42 /usr/lib/a.so" splits into range, permissions,
    // offset, device, inode and path. The third permission character is the execute flag.
    // Anonymous mappings have no sixth field, and names such as "[vdso]" do not start with a
    // slash.
    if (fields.size() < 6 || fields[1].size() < 3 || fields[1][2] != 'x' || !fields[5].startsWith('/')) continue;
    const QList<QByteArray> range = fields[0].split('-');
    if (range.size() != 2) continue;
    QJsonObject module;
    module.insert(QStringLiteral("start"), QStringLiteral("0x") + QString::fromLatin1(range[0]));
    module.insert(QStringLiteral("end"), QStringLiteral("0x") + QString::fromLatin1(range[1]));
    module.insert(QStringLiteral("offset"), QStringLiteral("0x") + QString::fromLatin1(fields[2]));
    // The path comes from the raw line, from its first slash on, because the split above would cut
    // a path at its first space. No earlier field contains a slash.
    module.insert(QStringLiteral("path"), QString::fromUtf8(line.mid(line.indexOf('/'))));
    modules.append(module);
  }
  return modules;
}

}  // namespace

QString CrashReport::SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return QStringLiteral("SIGSEGV");
    case SIGBUS: return QStringLiteral("SIGBUS");
    case SIGILL: return QStringLiteral("SIGILL");
    case SIGFPE: return QStringLiteral("SIGFPE");
    case SIGABRT: return QStringLiteral("SIGABRT");
    case SIGTRAP: return QStringLiteral("SIGTRAP");
    case SIGSYS: return QStringLiteral("SIGSYS");
    // A signal without a case keeps its number: 15 gives "signal 15".
    default: return QStringLiteral("signal %1").arg(signal);
  }
}

CrashReport CrashReport::FromCrashMessage(const QByteArray& payload,
                                          const std::map<std::string, std::string>& start_annotations) {
  CrashReport report;
  const auto* data = reinterpret_cast<const uint8_t*>(payload.constData());
  const std::size_t size = static_cast<std::size_t>(payload.size());
  // The fixed part must be complete before the two counts are read from it.
  if (size < wire::kCrashFixedSize) return report;
  const uint32_t frame_count = wire::GetU32(data + wire::kCrashFrameCount);
  const uint32_t annotation_size = wire::GetU32(data + wire::kCrashAnnotationSize);
  // The message must be exactly as long as its counts say: 2 frames and 30 annotation bytes mean
  // the fixed part, two frame entries and 30 bytes.
  if (frame_count > wire::kMaxFrames ||
      size != wire::kCrashFixedSize + frame_count * wire::kFrameSize + annotation_size) {
    return report;
  }
  report.signal = static_cast<int32_t>(wire::GetU32(data + wire::kCrashSignal));
  report.code = static_cast<int32_t>(wire::GetU32(data + wire::kCrashCode));
  report.pid = static_cast<int32_t>(wire::GetU32(data + wire::kCrashPid));
  report.tid = static_cast<int32_t>(wire::GetU32(data + wire::kCrashTid));
  report.address = wire::GetU64(data + wire::kCrashAddress);
  report.time = static_cast<qint64>(wire::GetU64(data + wire::kCrashTime));
  for (uint32_t i = 0; i < frame_count; ++i) {
    report.frames.push_back(wire::GetU64(data + wire::kCrashFixedSize + i * wire::kFrameSize));
  }
  const uint8_t* annotations = data + wire::kCrashFixedSize + frame_count * wire::kFrameSize;
  // A malformed annotation block rejects the whole report, although the signal, the frames and
  // perhaps some annotations are already filled in.
  if (!CrashAnnotations::Parse(annotations, annotation_size, &report.annotations)) return report;
  for (const auto& [key, value] : start_annotations) report.annotations[key] = value;
  report.modules = ReadModules(report.pid);
  report.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  report.valid = true;
  return report;
}

QByteArray CrashReport::ToJson() const {
  QJsonObject root;
  root.insert(QStringLiteral("uuid"), uuid);
  root.insert(QStringLiteral("signal"), signal);
  root.insert(QStringLiteral("signal_name"), SignalName(signal));
  root.insert(QStringLiteral("signal_code"), code);
  root.insert(QStringLiteral("address"), Hex(address));
  root.insert(QStringLiteral("process_id"), pid);
  root.insert(QStringLiteral("thread_id"), tid);
  root.insert(QStringLiteral("crash_time"), time);
  QJsonArray backtrace;
  for (const uint64_t frame : frames) backtrace.append(Hex(frame));
  root.insert(QStringLiteral("backtrace"), backtrace);
  root.insert(QStringLiteral("modules"), modules);
  QJsonObject notes;
  for (const auto& [key, value] : annotations) {
    // Passing the size keeps the text behind an embedded zero byte, which a plain C string
    // conversion would drop.
    notes.insert(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
                 QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  }
  root.insert(QStringLiteral("annotations"), notes);
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool CrashReport::WriteFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // Returning before commit discards the temporary file, so a failed write leaves a file already
  // at that path as it was.
  if (file.write(bytes) != bytes.size()) return false;
  return file.commit();
}

}  // namespace kiln
