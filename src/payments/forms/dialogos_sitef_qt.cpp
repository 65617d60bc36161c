/*
 * Answers the SiTef questions with modal windows. Each call builds its form on the stack, fills
 * it, runs it and reads the answer before the form is destroyed. The caller's output arguments
 * change only when the window ends with IDOK.
 */
#include "payments/forms/dialogos_sitef_qt.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "payments/forms/frm_obtem_campo_tef.h"
#include "payments/forms/frm_selecao_tef.h"
#include "payments/forms/frm_sitef_msg.h"
#include "platform/rtl/message_box_codes.h"

namespace {

// A closed window (0) reads as cancelled.
int Resultado(int r) { return r == IDOK || r == IDRETRY ? r : IDCANCEL; }

}  // namespace

int TDialogosSiTefQt::Menu(const std::string& Titulo, const std::vector<std::string>& Opcoes, int& ItemSelecionado) {
  TfrmSelecaoTEF f(QApplication::activeWindow());
  f.Panel1->setText(QString::fromStdString(Titulo));
  for (const std::string& o : Opcoes) f.ListBox1->addItem(QString::fromStdString(o));
  const int r = Resultado(f.exec());
  // The row counts from 0 and is -1 when the list has no current row.
  if (r == IDOK) ItemSelecionado = f.ListBox1->currentRow();
  return r;
}

// Resposta goes in as the initial text and comes back edited; cancelling or going back leaves it
// as it was.
int TDialogosSiTefQt::Campo(const TCampoSiTef& Campo, std::string& Resposta) {
  TfrmObtemCampoTEF f(QApplication::activeWindow());
  f.Panel1->setText(QString::fromStdString(Campo.Titulo));
  f.TamanhoMinimo = Campo.TamanhoMinimo;
  f.TamanhoMaximo = Campo.TamanhoMaximo;
  f.Operacao = Campo.Operacao;
  f.TipoCampo = Campo.TipoCampo;
  f.Edit1->setText(QString::fromStdString(Resposta));
  const int r = Resultado(f.exec());
  if (r == IDOK) Resposta = f.Edit1->text().toStdString();
  return r;
}

// The form borrows both objects just while exec runs. Going back is not an answer here: every
// result but IDOK becomes IDCANCEL, unlike in the other two windows.
int TDialogosSiTefQt::Aguarde(TDAZoTEFD& Componente, ATEF& Servico) {
  TfrmSITEFMsg f(QApplication::activeWindow());
  f.fDAZoTEFD = &Componente;
  f.fServico = &Servico;
  return f.exec() == IDOK ? IDOK : IDCANCEL;
}
