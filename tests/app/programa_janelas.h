#pragma once
// Driving the whole program's main window as an operator would: waiting for its state, the login window, the
// modal windows and the MDI children.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/scripted_dialogs.h"
#include "platform/net/connectivity.h"
#include "platform/access/forms/frm_login_window.h"
#include "shell/forms/frm_principal.h"

// The network seen as up, for the services that look before they call.
class Online : public net::IConnectivity {
 public:
  bool Connected() const override { return true; }
};

struct TJanelasDoPrograma {
  // Runs the events until the condition holds; false when it never does within a generous bound.
  static bool Esperar(const std::function<bool()>& condicao) {
    for (int i = 0; i < 12000 && !condicao(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
    return condicao();
  }
  static TfrmLoginWindow* JanelaDeLogin(TfrmPrincipal& w) {
    for (QMdiSubWindow* sub : w.MdiArea()->subWindowList())
      if (auto* login = qobject_cast<TfrmLoginWindow*>(sub->widget())) return login;
    return nullptr;
  }
  // Types into the real login window and waits until the main window has taken the operator in.
  static bool Logar(TfrmPrincipal& w, const std::string& login, const std::string& senha) {
    if (!Esperar([&] { return JanelaDeLogin(w) != nullptr; })) return false;
    TfrmLoginWindow* janela = JanelaDeLogin(w);
    janela->EditLogin()->setText(QString::fromStdString(login));
    janela->EditSenha()->setText(QString::fromStdString(senha));
    janela->BtnOK()->click();
    return Esperar([&] {
      return JanelaDeLogin(w) == nullptr && !w.Timer1()->isActive() &&
             w.StatusPanel()->text().contains(" Operador: ");
    });
  }
  // A window that opens modally: opened from the event loop, closed once it shows; its object name.
  static std::string Modal(QAction* acao) {
    std::string vista;
    if (acao) QTimer::singleShot(0, acao, &QAction::trigger);
    QTimer fechador;
    QObject::connect(&fechador, &QTimer::timeout, [&] {
      if (QWidget* m = QApplication::activeModalWidget()) {
        vista = m->objectName().toStdString();
        m->close();
      }
    });
    fechador.start(20);
    Esperar([&] { return !vista.empty(); });
    return vista;
  }
  template <class T>
  static T* Filho(TfrmPrincipal& w) {
    for (QMdiSubWindow* sub : w.MdiArea()->subWindowList())
      if (auto* f = qobject_cast<T*>(sub->widget())) return f;
    return nullptr;
  }
  // Closes the child windows, then leaves through "Sair" with its question answered yes.
  static void FecharTudoESair(TfrmPrincipal& w, TScriptedDialogs& dialogs) {
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));
    dialogs.QueueMensagem(6);
    QTimer::singleShot(0, w.Acao("Sair"), &QAction::trigger);
    Modal(nullptr);
  }
};
