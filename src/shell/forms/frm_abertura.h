#pragma once
// The splash window: the opening animation, played exactly once whatever loop count the picture carries, and
// the start-up status line below it.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QMovie;
class QTimer;

// True from the start of the entry sequence until the splash animation has stopped.
extern bool AberturaEmAndamento;

class TfrmAbertura : public QWidget {
  Q_OBJECT

 public:
  // FormCreate: loads the animation from the file (a missing or unreadable one plays as already stopped).
  explicit TfrmAbertura(const std::string& animacao, QWidget* parent = nullptr);

  QLabel* Label1() const { return fLabel; }
  // Where the animation plays (or the program's name and version, without one).
  QLabel* Imagem() const { return fImagem; }
  QMovie* DAZoGIF1() const { return fMovie; }
  // Writes a status text; the observer sees every text written (tests record them). The label changes at most
  // every 100 ms, so each text it shows stays readable: one that comes sooner waits, replaced by any later one,
  // and shows when the 100 ms are up (as soon as events are processed).
  void SetStatus(const std::string& texto);
  std::function<void(const std::string&)> Observador;
  // Milliseconds of a steady clock; tests replace it.
  std::function<std::int64_t()> Relogio;

 signals:
  void Parou();

 protected:
  // FormShow: "Inicializando..." and the one play starts.
  void showEvent(QShowEvent* event) override;

 private:
  void DAZoGIF1Stop();
  void MostrarStatus(const std::string& texto);

  QLabel* fImagem;
  QLabel* fLabel;
  QMovie* fMovie = nullptr;
  bool fParado = false;
  QTimer* fAdiado;
  std::string fPendente;
  std::int64_t fMostradoEm = 0;
  bool fMostrou = false;
};
