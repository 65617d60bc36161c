#pragma once
// The one place that opens the main window's MDI children: a form class opens once, and asking for it
// again returns the window already open. "Open" means present in the main window's list of MDI children,
// compared by exact class name; the registry keeps no list of its own.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QMdiArea;

// A form class: its exact class name and how to make an instance.
struct TFormClass {
  std::string ClassName;
  std::function<QWidget*()> Create;
};

template <class T>
TFormClass FormClass() {
  return {T::staticMetaObject.className(), [] { return new T(); }};
}

class TMDI {
 public:
  // The main window under which children open (a window holding an MDI area, or the area itself).
  QWidget* FormPai() const { return FPai; }
  // Nothing shows "o formulario pai não está definido." and keeps the parent.
  void SetFormPai(QWidget* form);
  // The child that the last CriaForm returned.
  QWidget* FormCriado() const { return FFilho; }

  // The open child of that class, brought forward, or a new one named after its class and shown inside the main
  // window.
  // Failures are shown ("Erro em CriarLst:" and the reason, caption "MDI") and give nothing.
  QWidget* CriaForm(const TFormClass& classe);
  template <class T>
  T* CriaForm() {
    return qobject_cast<T*>(CriaForm(FormClass<T>()));
  }

  bool FindForm(const TFormClass& classe) const;
  // The second text is not used.
  bool FindForm(const std::string& nomeClasse, const std::string& naoUsado) const;
  // The open child of that class name (the last one when several are open), or nothing.
  QWidget* FindForm(const std::string& nomeClasse) const;

  // Releases the child once pending events are processed; every child calls it from its close handler.
  void ApagaForm(QWidget* form);

 private:
  QMdiArea* Area() const;

  QPointer<QWidget> FPai;
  QPointer<QWidget> FFilho;
};

// The program's one registry, made by the start-up check.
extern std::unique_ptr<TMDI> MDI;
