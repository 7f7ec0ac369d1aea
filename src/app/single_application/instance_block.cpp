#include "app/single_application/instance_block.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>
#include <system_error>
#include <utility>

namespace KOV {

namespace {

QString ErrorText(const char* what) {
  return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromStdString(std::generic_category().message(errno));
}

}  // namespace

InstanceBlock::InstanceBlock(QString keyPath) : keyPath_(std::move(keyPath)) {}

InstanceBlock::~InstanceBlock() {
  if (!data_) return;
  shmdt(data_);
  shmid_ds info{};
  if (shmctl(id_, IPC_STAT, &info) == 0 && info.shm_nattch == 0) {
    shmctl(id_, IPC_RMID, nullptr);
    QFile::remove(keyPath_);
  }
}

int InstanceBlock::Key() {
  const QByteArray path = QFile::encodeName(keyPath_);
  const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error_ = ErrorText("key file");
    return -1;
  }
  ::close(fd);
  const key_t key = ftok(path.constData(), 'Q');
  if (key == -1) error_ = ErrorText("ftok");
  return key;
}

bool InstanceBlock::CreateOrAttach(std::size_t size, bool* created) {
  *created = false;
  const key_t key = Key();
  if (key == -1) return false;
  int id = shmget(key, size, IPC_CREAT | IPC_EXCL | 0600);
  if (id >= 0) {
    *created = true;
  } else if (errno == EEXIST) {
    id = shmget(key, 0, 0);
  }
  if (id < 0) {
    error_ = ErrorText("shmget");
    return false;
  }
  return AttachId(id, false);
}

bool InstanceBlock::Attach(bool readOnly) {
  const QByteArray path = QFile::encodeName(keyPath_);
  if (!QFile::exists(keyPath_)) {
    error_ = QStringLiteral("no key file");
    return false;
  }
  const key_t key = ftok(path.constData(), 'Q');
  const int id = key == -1 ? -1 : shmget(key, 0, 0);
  if (id < 0) {
    error_ = ErrorText("shmget");
    return false;
  }
  return AttachId(id, readOnly);
}

bool InstanceBlock::AttachId(int id, bool readOnly) {
  void* data = shmat(id, nullptr, readOnly ? SHM_RDONLY : 0);
  if (data == reinterpret_cast<void*>(-1)) {
    error_ = ErrorText("shmat");
    return false;
  }
  shmid_ds info{};
  if (shmctl(id, IPC_STAT, &info) != 0) {
    error_ = ErrorText("shmctl");
    shmdt(data);
    return false;
  }
  data_ = data;
  id_ = id;
  size_ = info.shm_segsz;
  return true;
}

}  // namespace KOV
