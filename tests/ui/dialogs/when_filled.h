// Waiting for the additional-records window's list in tests that drive it modally.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QListWidget>
#include <QTimer>
#include <functional>
#include <memory>

namespace pelmora::ui {

// Runs `act` on the modal additional-records window once its list is filled; rejects
// the window if that does not happen in time, so that a fault cannot hang the test.
inline void WhenFilled(std::function<void(QDialog*, QListWidget*)> act) {
  auto* poll = new QTimer;
  poll->setInterval(20);
  auto deadline = std::make_shared<QDeadlineTimer>(10000);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act, deadline] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* list = dialog != nullptr ? dialog->findChild<QListWidget*>("List1") : nullptr;
    if (list != nullptr && list->count() > 0) {
      poll->stop();
      poll->deleteLater();
      act(dialog, list);
    } else if (deadline->hasExpired()) {
      poll->stop();
      poll->deleteLater();
      if (dialog != nullptr) dialog->done(QDialog::Rejected);
    }
  });
  poll->start();
}

}  // namespace pelmora::ui
