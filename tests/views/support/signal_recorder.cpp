/*
 * Connects hit() to each signal the sender's own class declares; methodOffset() skips the
 * inherited ones, and hit() turns the emitting signal's index back into its name.
 */
#include "views/support/signal_recorder.h"

#include <QMetaMethod>

SignalRecorder::SignalRecorder(QObject* sender) : sender_(sender) {
  const QMetaObject* meta = sender->metaObject();
  const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("hit()"));
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.methodType() == QMetaMethod::Signal) connect(sender, method, this, slot);
  }
}

void SignalRecorder::hit() {
  const int index = senderSignalIndex();
  // Negative when no signal made the call.
  if (index < 0) return;
  names_ << QString::fromLatin1(sender_->metaObject()->method(index).name());
}
