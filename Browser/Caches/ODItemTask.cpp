/*
 * Implements preview tasks and the keyed queue that holds them. The queue keeps two structures in
 * step: an ordered dictionary from key to task serial, and a map from serial to the task with the
 * number of keys that name it. Lookups go from key to serial to task, and a task leaves the map
 * with its last key.
 */
#include "Browser/Caches/ODItemTask.h"

#include <atomic>
#include <cstdio>

namespace od {
namespace {
// Starts at 1 because setTask uses 0 to mean that the key held no task before.
std::atomic<std::int64_t> gNextTaskSerial{1};
}  // namespace

ODItemTask::ODItemTask(std::shared_ptr<void> target, Operation selector, ODItemTaskContext context,
                       std::int64_t requests)
    : requests_(requests),
      target_(std::move(target)),
      context_(std::move(context)),
      selector_(std::move(selector)),
      serial_(gNextTaskSerial.fetch_add(1)) {}

// An empty operation is skipped. No lock is taken, as the members read here are const.
void ODItemTask::run() {
  if (selector_) selector_(target_, context_);
}

bool ODItemTask::isExecuting() const {
  std::lock_guard guard(lock_);
  return executing_;
}

void ODItemTask::setExecuting(bool executing) {
  std::lock_guard guard(lock_);
  if (executing_ != executing) executing_ = executing;
}

bool ODItemTask::isFinished() const {
  std::lock_guard guard(lock_);
  return finished_;
}

void ODItemTask::setFinished(bool finished) {
  std::lock_guard guard(lock_);
  if (finished_ != finished) finished_ = finished;
}

std::int64_t ODItemTask::requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

void ODItemTask::incrementRequests() {
  std::lock_guard guard(lock_);
  ++requests_;
}

void ODItemTask::decrementRequests() {
  std::lock_guard guard(lock_);
  --requests_;
}

std::string ODItemTask::description() const {
  std::string path;
  auto it = context_.find("iconPath");
  // The pointer form of any_cast gives null for a value of another type, which leaves the path
  // empty instead of throwing.
  if (it != context_.end())
    if (const std::string* p = std::any_cast<std::string>(&it->second)) path = *p;
  char head[64];
  std::snprintf(head, sizeof head, "<ODItemTask: %lld>", static_cast<long long>(serial_));
  return std::string(head) + " Path: <" + path + ">";
}

ODItemTaskQueue::ODItemTaskQueue() : tasks_(8) {}

void ODItemTaskQueue::setTask(const Ptr& task, const std::string& key) {
  if (!task) return;
  const PropertyValue* old = tasks_.objectForKey(key);
  const std::int64_t oldSerial = old && old->asInteger() ? *old->asInteger() : 0;
  // The new key is counted before the old one is released. When a task is stored again under its
  // only key the count goes 1, 2, 1; the other order would reach 0 and erase the entry being
  // filled.
  Held& held = bySerial_[task->serial()];
  held.task = task;
  ++held.keys;
  tasks_.setObject(PropertyValue(task->serial()), key);
  if (oldSerial) forgetIfUnused(oldSerial);
}

void ODItemTaskQueue::removeTask(const Ptr& task, const std::string& key) {
  if (!task) return;
  const PropertyValue* stored = tasks_.objectForKey(key);
  // A key that has since been given to another task is left alone.
  if (!stored || !stored->asInteger() || *stored->asInteger() != task->serial()) return;
  tasks_.removeObjectForKey(key);
  forgetIfUnused(task->serial());
}

void ODItemTaskQueue::removeTasks(const std::vector<Ptr>& tasks, const std::vector<std::string>& keys) {
  for (std::size_t i = std::min(tasks.size(), keys.size()); i-- > 0;) removeTask(tasks[i], keys[i]);
}

ODItemTaskQueue::Ptr ODItemTaskQueue::taskForKey(const std::string& key) const {
  const PropertyValue* stored = tasks_.objectForKey(key);
  if (!stored || !stored->asInteger()) return nullptr;
  auto it = bySerial_.find(*stored->asInteger());
  return it == bySerial_.end() ? nullptr : it->second.task;
}

std::vector<std::string> ODItemTaskQueue::keysForTask(const Ptr& task) const {
  if (!task) return {};
  // Tasks are matched by serial, the value the dictionary stores.
  return tasks_.allKeysForObject(PropertyValue(task->serial()));
}

ODItemTaskQueue::Ptr ODItemTaskQueue::taskAtIndex(std::size_t index) const {
  const PropertyValue* stored = tasks_.valueAtIndex(index);
  if (!stored || !stored->asInteger()) return nullptr;
  auto it = bySerial_.find(*stored->asInteger());
  return it == bySerial_.end() ? nullptr : it->second.task;
}

std::string ODItemTaskQueue::keyAtIndex(std::size_t index) const {
  const std::string* key = tasks_.keyAtIndex(index);
  return key ? *key : std::string();
}

void ODItemTaskQueue::wait() {
  // Adopts the mutex the caller has already locked, and release() below leaves it locked on
  // return. Without that, the destructor would unlock it under the caller.
  std::unique_lock held(mutex_, std::adopt_lock);
  // There is no predicate and a wait can end without a signal, so callers must test their
  // condition again.
  condition_.wait(held);
  held.release();
}

void ODItemTaskQueue::forgetIfUnused(std::int64_t serial) {
  // A task may be stored under several keys; it is held while any of them remains.
  auto it = bySerial_.find(serial);
  if (it != bySerial_.end() && --it->second.keys <= 0) bySerial_.erase(it);
}

}  // namespace od
