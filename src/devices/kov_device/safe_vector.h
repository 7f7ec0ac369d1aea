// SafeVector: a small list guarded by its own mutex, shared between the GUI thread and a worker
// job (the pending screenshot paths). Every operation locks only for its own duration; readers
// get copies (at() by value, or a copy of the whole list), never references into the list.
#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <stdexcept>

template <typename T>
class SafeVector {
 public:
  SafeVector() = default;

  // A new mutex and a copy of the source's elements taken under the source's mutex.
  SafeVector(const SafeVector& other) {
    QMutexLocker locker(&other.mutex_);
    list_ = other.list_;
  }
  SafeVector& operator=(const SafeVector&) = delete;

  void append(const T& value) {
    QMutexLocker locker(&mutex_);
    list_.append(value);
  }

  void clear() {
    QMutexLocker locker(&mutex_);
    list_.clear();
  }

  qsizetype size() const {
    QMutexLocker locker(&mutex_);
    return list_.size();
  }

  bool isEmpty() const {
    QMutexLocker locker(&mutex_);
    return list_.isEmpty();
  }

  // Removes the first element; nothing on an empty list.
  void removeFirst() {
    QMutexLocker locker(&mutex_);
    if (!list_.isEmpty()) list_.removeFirst();
  }

  // A copy of the element at index; throws std::out_of_range when index is not below the size.
  T at(qsizetype index) const {
    QMutexLocker locker(&mutex_);
    if (static_cast<size_t>(index) >= static_cast<size_t>(list_.size())) {
      throw std::out_of_range("SafeVector index out of range");
    }
    return list_.at(index);
  }

 private:
  mutable QMutex mutex_;
  QList<T> list_;
};
