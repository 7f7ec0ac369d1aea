// QDeviceWatcherPrivate: the watcher's back end thread. On Linux it re-reads the mount table at a
// fixed interval and reports mounts whose block device sits on a removable USB disk.
#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

class QDeviceWatcher;

class QDeviceWatcherPrivate : public QThread {
  Q_OBJECT

 public:
  explicit QDeviceWatcherPrivate(QDeviceWatcher* watcher);
  ~QDeviceWatcherPrivate() override;

  // Starts the thread; it reports the volumes already mounted, then every change.
  bool start();
  // Prepares the back end without starting the thread.
  bool init();
  // Asks the thread to end and waits until it has ended.
  bool stop();

  void emitDeviceAdded(const QString& dev);
  void emitDeviceChanged(const QString& dev);
  void emitDeviceRemoved(const QString& dev);
  void emitDeviceAction(const QString& dev, const QString& action);

  QList<QObject*> event_receivers;

 protected:
  void run() override;

 private slots:
  void parseDeviceInfo();

 private:
  friend class QDeviceWatcher;  // sets the poll interval in test builds
  static int pollIntervalMs;    // 1000 unless a test changed it

  bool stopRequested();
  void poll();
  void addVolume(const QString& path, const QString& diskName);
  void removeVolume(const QString& path);
  void logKnownVolumes() const;

  QDeviceWatcher* watcher_;
  QMutex mutex_;
  QWaitCondition wake_;
  bool stop_ = false;

  // Read from the calling thread by start()/init(), then only by the watcher thread.
  QString sysfsRoot_;
  QString mountInfoPath_;
  int intervalMs_ = 1000;
  QStringList knownVolumes_;            // paths reported as added and not yet removed
  QHash<QString, QString> diskNames_;   // path -> kernel name of its block device
};
