#include "payments/forms/frm_envia_vfpe.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/forms/edit_ex.h"
#include "database/forms/form_support.h"
#include "database/forms/lst_auxiliar.h"
#include "database/program_state.h"
#include "database/sat_service.h"
#include "payments/envia_vfpe.h"
#include "payments/forms/frm_enviar_pagamento.h"
#include "payments/forms/frm_pg_pos.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/data_grid.h"

namespace {

constexpr const char* kTituloVFPe = "Enviar Pagamento Fiscal";

// Works to whole seconds; a fraction of a second in the value is dropped.
QDateTime ParaQt(TDateTime valor) {
  const TDateParts d = DecodeDate(valor);
  const TTimeParts t = DecodeTime(valor);
  return QDateTime(QDate(d.year, d.month, d.day), QTime(t.hour, t.minute, t.second));
}

TDateTime DeQt(const QDateTime& valor) {
  return EncodeDateTime(valor.date().year(), valor.date().month(), valor.date().day(), valor.time().hour(),
                        valor.time().minute(), valor.time().second());
}

bool TefAtivo() { return TConfigIni::GetInstance().TEF().AtivarTEF(); }

}  // namespace

TfrmEnviaVFPe::TfrmEnviaVFPe(db::TConnection& conexao, QWidget* parent)
    : QDialog(parent), fConexao(conexao), fDocumentos(std::make_unique<db::TQueryDataSet>(conexao, "qDocumentos")) {
  setObjectName("frmEnviaVFPe");
  setWindowTitle(kTituloVFPe);
  resize(922, 309);
  auto* principal = new QVBoxLayout(this);
  auto* topo = new QHBoxLayout();
  topo->addWidget(new QLabel("Período de:", this));
  dpInicio = new QDateTimeEdit(this);
  dpInicio->setObjectName("dpInicio");
  dpInicio->setDisplayFormat("dd/MM/yyyy HH:mm:ss");
  dpFim = new QDateTimeEdit(this);
  dpFim->setObjectName("dpFim");
  dpFim->setDisplayFormat("dd/MM/yyyy HH:mm:ss");
  topo->addWidget(dpInicio);
  topo->addWidget(dpFim);
  topo->addWidget(new QLabel("Cliente", this));
  edtNomePessoa = new TEditEx(this);
  edtNomePessoa->setObjectName("edtNomePessoa");
  edtNomePessoa->SetReadOnlyEx(true);
  edtNomePessoa->setText("TODOS");
  btnSolicitante = new QPushButton(". . .", this);
  btnSolicitante->setObjectName("btnSolicitante");
  topo->addWidget(edtNomePessoa, 1);
  topo->addWidget(btnSolicitante);
  principal->addLayout(topo);

  grdDocumentos = new ui::TDataGrid(this);
  grdDocumentos->setObjectName("grdDocumentos");
  grdDocumentos->SetDataSet(fDocumentos.get());
  principal->addWidget(grdDocumentos, 1);

  auto* barra = new QHBoxLayout();
  btnTransmitirTodos = new QPushButton("Transmitir Todos", this);
  btnTransmitirTodos->setObjectName("btnTransmitirTodos");
  btnOk = new QPushButton("OK", this);
  btnOk->setObjectName("btnOk");
  btnCancelar = new QPushButton("Cancelar", this);
  btnCancelar->setObjectName("btnCancelar");
  barra->addWidget(btnTransmitirTodos);
  barra->addStretch(1);
  barra->addWidget(btnOk);
  barra->addWidget(btnCancelar);
  principal->addLayout(barra);
  // In a QDialog, push buttons are auto-default and would react to Enter by themselves; here Enter
  // belongs to eventFilter alone.
  for (QPushButton* b : {btnTransmitirTodos, btnOk, btnCancelar, btnSolicitante}) b->setAutoDefault(false);

  form_support::Ligar(btnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  form_support::Ligar(btnTransmitirTodos, &QPushButton::clicked, this, [this] { BtnTransmitirTodosClick(); });
  form_support::Ligar(btnSolicitante, &QPushButton::clicked, this, [this] { BtnSolicitanteClick(); });
  connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
  for (QDateTimeEdit* data : {dpInicio, dpFim})
    form_support::Ligar(data, &QDateTimeEdit::dateTimeChanged, this, [this] {
      // Before the first show has finished, the dates are being set by code, and each change would
      // open the query with a half-set period.
      if (fMostrado) Atualizar();
    });
}

// The members, fDocumentos among them, are destroyed before QWidget deletes the child widgets.
// Detaching the grid first keeps it from holding a dataset that is already gone.
TfrmEnviaVFPe::~TfrmEnviaVFPe() { grdDocumentos->SetDataSet(nullptr); }

void TfrmEnviaVFPe::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  // The set-up belongs to the first show only, so showing the window again keeps the period the
  // operator chose.
  if (fMostrado) return;
  // The window sees Enter and Esc before its controls.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  const TDateTime hoje = Date();
  const TDateParts d = DecodeDate(hoje);
  // The default period runs from the first of the month at midnight to the last second of today:
  // on 15 March, from 01/03 00:00:00 to 15/03 23:59:59.
  dpInicio->setDateTime(ParaQt(EncodeDate(d.year, d.month, 1)));
  dpFim->setDateTime(ParaQt(hoje + EncodeTime(23, 59, 59, 0)));
  // Set after both dates and before the query, so the two assignments above cause no refresh and
  // later edits do.
  fMostrado = true;
  form_support::Protegido([this] { Atualizar(); });
}

// Enter clicks OK whichever filtered control has the focus, even the Cancelar button, and Esc
// clicks Cancelar. Returning true consumes the key, so the control never receives it.
bool TfrmEnviaVFPe::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      btnOk->click();
      return true;
    }
    if (tecla == Qt::Key_Escape) {
      btnCancelar->click();
      return true;
    }
  }
  return QDialog::eventFilter(objeto, evento);
}

void TfrmEnviaVFPe::Atualizar() {
  TEnviaVFPeBlo::AbrirDocumentos(*fDocumentos, DeQt(dpInicio->dateTime()), DeQt(dpFim->dateTime()), fIdPessoa);
  grdDocumentos->SetDataSet(fDocumentos.get());  // the columns of the query
}

void TfrmEnviaVFPe::BtnSolicitanteClick() {
  TlstAuxiliar busca(this, false, fConexao);
  busca.setWindowTitle("Lista auxiliar de Clientes");
  // "TODOS" on top widens the list to every customer again; the dialog binds the filter to every marker.
  busca.zrqAuxiliar().SetSQLText(
      "SELECT * FROM (\n"
      "  SELECT 0 AS ID, 'TODOS' AS `Razão Social`, '' AS `CPF / CNPJ`, '' AS `RG / IE`, '' AS UF, '' AS Cidade,\n"
      "         '' AS Bairro, '' AS Logradouro, '' AS `Número`, '' AS Complemento, '' AS CEP, '' AS Telefone,\n"
      "         '' AS `e-mail`, 0 AS ordem\n"
      "  UNION ALL\n"
      "  SELECT p.idPessoa, p.razaoSocial, p.cpfCnpj, p.rgIe, c.uf, c.cidade, p.bairro, p.logradouro, p.numero,\n"
      "         p.complemento, p.cep, p.tel, p.email, 1\n"
      "  FROM pessoas p\n"
      "  LEFT JOIN cidades c ON c.codCidade = p.codCidade\n"
      "  WHERE p.tpCliente = 'S'\n"
      "    AND (p.idPessoa LIKE \"%%\" OR p.razaoSocial LIKE \"%%\" OR p.cpfCnpj LIKE \"%%\" OR p.rgIe LIKE \"%%\"\n"
      "         OR c.uf LIKE \"%%\" OR c.cidade LIKE \"%%\" OR p.bairro LIKE \"%%\" OR p.logradouro LIKE \"%%\"\n"
      "         OR p.numero LIKE \"%%\" OR p.complemento LIKE \"%%\" OR p.cep LIKE \"%%\" OR p.tel LIKE \"%%\"\n"
      "         OR p.email LIKE \"%%\")\n"
      ") AS clientes\n"
      "ORDER BY ordem, `Razão Social`");
  busca.SetOcultarCampo("ordem");
  if (busca.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& q = busca.zrqAuxiliar();
  fIdPessoa = q.FieldByName("ID").AsInteger();
  edtNomePessoa->setText(QString::fromStdString(q.FieldByName("Razão Social").AsString()).toUpper());
  Atualizar();
}

// Nothing is sent until both dialogs, the choice of the payment and the confirmation, have been
// accepted. Leaving either one ends the method with nothing stored.
void TfrmEnviaVFPe::BtnOkClick() {
  if (!fDocumentos->Active() || fDocumentos->IsEmpty()) {
    Mensagem("Não há CFe/NFCe para Envio de Pagamento Fiscal.", kTituloVFPe, MB_ICONINFORMATION);
    return;
  }
  std::string recusa = TEnviaVFPeBlo::ConferirSAT();
  // The pointer is tested only when ConferirSAT has no objection, so its message takes precedence.
  // The test must stay ahead of the sending, which dereferences ServicoSat.
  if (recusa.empty() && !ServicoSat) recusa = "Selecione o equipamento SAT em configurações";
  if (!recusa.empty()) {
    Mensagem(recusa, kTituloVFPe, MB_ICONERROR);
    return;
  }
  // RecNo counts from 1 and the vector from 0, so the third row is at(2). The document is copied
  // because the vector is a temporary that ends with this statement.
  const TDocumentoVFPe doc = TEnviaVFPeBlo::Documentos(*fDocumentos).at(fDocumentos->RecNo() - 1);

  TlstAuxiliar busca(this, false, fConexao);
  busca.setWindowTitle("Lista auxiliar de Contas");
  busca.zrqAuxiliar().SetSQLText(TEnviaVFPeBlo::SQLGrupos(false));
  busca.SetParametro("idMovimentacao", Variant(doc.IdMovimentacao));
  // These columns are hidden from the list but remain in the query, whose current row LerGrupo
  // receives.
  for (const char* oculto : {"idMaquineta", "CodigoBandeira", "NumeroAutorizacaoRede", "BinCartao", "DataExpiracao",
                             "InstituicaoFinanceira", "UltimosQuatroDigitos", "IdContas", "tPag"})
    busca.SetOcultarCampo(oculto);
  if (busca.exec() != QDialog::Accepted) return;

  // MontarLinha gives either a line or a null pointer with the reason in recusa, which is empty at
  // this point.
  TEnviaVFPeBlo blo(fConexao);
  std::unique_ptr<vfpe::TFormaPgtoDto> linha =
      blo.MontarLinha(TEnviaVFPeBlo::LerGrupo(busca.zrqAuxiliar()), TefAtivo(), recusa);
  if (!linha) {
    // Nothing would be written back: the payment is not sent either.
    Mensagem(recusa, kTituloVFPe, MB_ICONERROR);
    return;
  }
  vfpe::TListaFormaPgto linhas;
  // The pointer is released only after Add has returned: if Add throws, the unique_ptr still frees
  // the line, and afterwards the list is its only owner.
  linhas.Add(linha.get());
  vfpe::TFormaPgtoDto* enviada = linha.release();  // the list has it now

  TfrmEnviarPagamento envio(this);
  // The dialog works on the very object held by the list. The list is declared earlier and so
  // outlives the dialog.
  envio.FormaPgto = enviada;
  envio.TipoEnvio = teManualContigencia;
  if (envio.exec() != QDialog::Accepted) return;
  // The sending comes before the storing, and both take the same list, so GravarLinhas sees the
  // lines as ResponderLinhas left them.
  TEnviaVFPeBlo::ResponderLinhas(*ServicoSat, linhas, doc, kTituloVFPe);
  blo.GravarLinhas(linhas);
  Atualizar();
}

// An empty list ends the method silently here, while the OK button explains it with a message.
void TfrmEnviaVFPe::BtnTransmitirTodosClick() {
  if (!fDocumentos->Active() || fDocumentos->IsEmpty()) return;
  std::string recusa = TEnviaVFPeBlo::ConferirSAT();
  if (recusa.empty() && !ServicoSat) recusa = "Selecione o equipamento SAT em configurações";
  if (!recusa.empty()) {
    Mensagem(recusa, kTituloVFPe, MB_ICONERROR);
    return;
  }
  TEnviaVFPeBlo blo(fConexao);
  TRequisicaoVFPe req;
  if (TefAtivo()) {
    req = blo.RequisicaoTEF(recusa);
  } else {
    TfrmSelecionaMaquinaPOS escolha(this);
    escolha.Execute();
    // With exactly one machine, Execute alone supplies the values read below, and neither the
    // dialog nor the question appears. With none or several, the dialog opens.
    if (escolha.Qtde != 1) {
      if (escolha.exec() != QDialog::Accepted) {
        Mensagem("Não foi possível selecionar a Maquineta POS.", kTituloVFPe, MB_ICONERROR);
        return;
      }
      // One machine's data will serve all the documents, so the operator has to agree; an answer
      // other than Yes sends nothing.
      if (Mensagem("Deseja transmitir todos os cupons para a mesma adquirente?", kTituloVFPe,
                   MB_ICONQUESTION + MB_YESNO) != IDYES)
        return;
    }
    req.ChaveRequisicao = escolha.ChaveRequisicao;
    req.Serial = escolha.Serial;
    req.CodigoEstabelecimento = escolha.CodigoEstabelecimento;
    req.Adquirente = escolha.Adquirente;
    req.IdMaquineta = escolha.IdMaquineta;
    recusa = TEnviaVFPeBlo::ConferirRequisicaoPOS(req);
  }
  // Shared by both branches: recusa comes from RequisicaoTEF or from ConferirRequisicaoPOS, and
  // the request is used only if it is empty.
  if (!recusa.empty()) {
    Mensagem(recusa, kTituloVFPe, MB_ICONERROR);
    return;
  }
  // The documents are taken from the whole open query, not from the grid's current row, so the
  // period and customer on screen decide what is sent.
  blo.TransmitirTodos(*ServicoSat, TEnviaVFPeBlo::Documentos(*fDocumentos), req, kTituloVFPe);
  Atualizar();
}
