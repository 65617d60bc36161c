/*
 * Runs the manual item dialog of a sale: btnProdutoClick brings the product and its price tier,
 * and Calcular derives one of quantity, unit price and subtotal from the other two. The checked
 * radio button decides which one, through DefinirCampo and AjustarCampos, which open and close the
 * fields to match. The event filter drives the recalculation from Enter and from leaving a field,
 * and a discount or surcharge passes through AcrescimoDesconto, which ends in Calcular. Calcular
 * reads the field texts and writes them back, so a field must hold its new value before it is
 * called. BtnOkClick judges the figures of the last Calcular, and the caller reads them after the
 * dialog is accepted.
 */
#include "sale/forms/frm_entrada_manual.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/control_helpers.h"
#include "base/forms/edit_ex.h"
#include "base/value_helpers.h"
#include "database/connection_factory.h"
#include "database/forms/form_support.h"
#include "database/sql_helpers.h"
#include "entities/calculo.h"
#include "platform/rtl/message_box_codes.h"
#include "sale/estoque.h"
#include "sale/forms/escolhedor_qt.h"

namespace {

const QColor kCorSomenteLeitura(215, 227, 242);

Currency ValorDe(const TEditEx* campo) { return THelperString::ToCurrency(campo->text().toStdString()); }

void Mostrar(TEditEx* campo, const std::string& texto) { campo->setText(QString::fromStdString(texto)); }

// A typed number with the decimal comma ("6", "6,5"); false for anything else.
bool LerNumero(const std::string& texto, Currency& valor) {
  // The comma becomes a point before parsing, so "6,5" is tried as "6.5"; an empty text is refused
  // without reaching the parser.
  std::string ponto = texto;
  for (char& c : ponto)
    if (c == ',') c = '.';
  return !ponto.empty() && Currency::TryParse(ponto, valor);
}

std::string Simples(Currency valor) { return THelperCurrency::ToString(valor); }

// The -2 is the power of ten to round to, so 3,7524 becomes 3,75.
Currency Arredondar2(Currency valor) {
  return Currency::FromDouble(TCalculo::Arredondamento(valor.ToDouble(), -2));
}

}  // namespace

TfrmEntradaManual::TfrmEntradaManual(QWidget* owner) : QDialog(owner) {
  setObjectName("frmEntradaManual");
  setWindowTitle("Adição manual");
  setModal(true);

  auto edit = [this](const char* nome) {
    auto* e = new TEditEx(this);
    e->setObjectName(nome);
    e->SetColorReadOnly(kCorSomenteLeitura);
    return e;
  };
  edtCodProd = edit("edtCodProd");
  edtNomeProd = edit("edtNomeProd");
  edtUnidade = edit("edtUnidade");
  edtValUn = edit("edtValUn");
  EdtQuantidade = edit("EdtQuantidade");
  edtSubtotal = edit("edtSubtotal");
  edtpAcrescimo = edit("edtpAcrescimo");
  edtvAcrescimo = edit("edtvAcrescimo");
  edtpDesconto = edit("edtpDesconto");
  edtvDesconto = edit("edtvDesconto");
  edtTotal = edit("edtTotal");
  btnProduto = new QPushButton(". . .", this);
  btnProduto->setObjectName("btnProduto");
  rbValoUnitario = new QRadioButton("Valor Und.", this);
  rbValoUnitario->setObjectName("rbValoUnitario");
  rbQuantidade = new QRadioButton("Quantidad.", this);
  rbQuantidade->setObjectName("rbQuantidade");
  rbSubtotal = new QRadioButton("Sub total", this);
  rbSubtotal->setObjectName("rbSubtotal");
  // Checked before the toggled signals are connected, so DefinirCampo does not run here; it agrees
  // with the initial ccSubtotal of fCalcularCampo.
  rbSubtotal->setChecked(true);
  lblBalanca = new QLabel("Peso Instável", this);
  lblBalanca->setObjectName("lblBalanca");
  lblBalanca->setVisible(false);
  BtnOk = new QPushButton("Adicionar", this);
  BtnOk->setObjectName("BtnOk");
  BtnOk->setToolTip("Salvar e Sair");
  BtnCancel = new QPushButton("Cancelar", this);
  BtnCancel->setObjectName("BtnCancel");
  BtnCancel->setToolTip("Cancelar e Sair");
  // A dialog's auto-default button would answer Enter by itself; here the event filter decides
  // what Enter does.
  for (QPushButton* b : {btnProduto, BtnOk, BtnCancel}) b->setAutoDefault(false);

  auto* grade = new QGridLayout();
  auto rotulo = [&](const char* texto, int linha, int coluna) { grade->addWidget(new QLabel(texto, this), linha, coluna); };
  rotulo("Produto", 0, 0);
  grade->addWidget(edtCodProd, 1, 0);
  grade->addWidget(btnProduto, 1, 1);
  grade->addWidget(edtNomeProd, 1, 2, 1, 3);
  rotulo("Unid.", 0, 5);
  grade->addWidget(edtUnidade, 1, 5);
  grade->addWidget(rbValoUnitario, 2, 0);
  grade->addWidget(rbQuantidade, 2, 1);
  grade->addWidget(rbSubtotal, 2, 2);
  grade->addWidget(edtValUn, 3, 0);
  grade->addWidget(EdtQuantidade, 3, 1);
  grade->addWidget(edtSubtotal, 3, 2);
  grade->addWidget(lblBalanca, 4, 1);
  rotulo("Acrésc. (%)", 5, 0);
  rotulo("Acrésc. ($)", 5, 1);
  rotulo("Desc. (%)", 5, 2);
  rotulo("Desc. ($)", 5, 3);
  rotulo("Total", 5, 4);
  grade->addWidget(edtpAcrescimo, 6, 0);
  grade->addWidget(edtvAcrescimo, 6, 1);
  grade->addWidget(edtpDesconto, 6, 2);
  grade->addWidget(edtvDesconto, 6, 3);
  grade->addWidget(edtTotal, 6, 4);
  auto* botoes = new QHBoxLayout();
  botoes->addStretch();
  botoes->addWidget(BtnOk);
  botoes->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grade);
  layout->addLayout(botoes);

  for (TEditEx* e : {edtCodProd, edtNomeProd, edtUnidade}) e->SetReadOnlyEx(true);
  // The amounts start at "0" and closed, because nothing can be calculated without a product;
  // AjustarCampos opens the right ones once there is one. The text is set before edtSubtotal's
  // textChanged is connected.
  for (TEditEx* e : {edtValUn, EdtQuantidade, edtSubtotal, edtpAcrescimo, edtvAcrescimo, edtpDesconto, edtvDesconto,
                     edtTotal}) {
    e->SetCharCase(TEditCharCase::ecNormal);
    e->setText("0");
    e->SetReadOnlyEx(true);
    e->installEventFilter(this);
  }
  installEventFilter(this);
  // The filter sits on each child because keys go to the focused widget first. Installing it again
  // on the amount fields does not make it run twice: Qt keeps one entry per filter object.
  for (QWidget* w : findChildren<QWidget*>())
    if (w != this) w->installEventFilter(this);

  form_support::Ligar(btnProduto, &QPushButton::clicked, this, [this] { btnProdutoClick(); }, "Erro");
  form_support::Ligar(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); }, "Erro");
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A change of choice toggles two buttons, the one going off and the one going on; the test on
  // the flag makes DefinirCampo run once, for the new choice.
  connect(rbValoUnitario, &QRadioButton::toggled, this, [this](bool on) { if (on) DefinirCampo(ccValorUnit); });
  connect(rbQuantidade, &QRadioButton::toggled, this, [this](bool on) { if (on) DefinirCampo(ccQuantidade); });
  connect(rbSubtotal, &QRadioButton::toggled, this, [this](bool on) { if (on) DefinirCampo(ccSubtotal); });
  // A new subtotal changes what a percentage is worth, so the four fields are offered for
  // recalculation; AcrescimoDesconto passes over those without Alterado.
  form_support::Ligar(edtSubtotal, &QLineEdit::textChanged, this, [this] {
    for (TEditEx* e : {edtpAcrescimo, edtvAcrescimo, edtpDesconto, edtvDesconto}) AcrescimoDesconto(e);
  }, "Erro");

  fBalancaEdit = std::make_unique<TBalancaEditQt>(EdtQuantidade);
  fBalancaLabel = std::make_unique<TBalancaLabelQt>(lblBalanca, lblBalanca);
  BalancaDAZo = &TBalancaDAZo::GetInstance(false);
}

// The scale service outlives the dialog and holds plain pointers to the two adapters, so they must
// be withdrawn before the members are destroyed.
TfrmEntradaManual::~TfrmEntradaManual() { LigarBalanca(false); }

// Links or unlinks the field and the label together. A repeated call with the same state does
// nothing, so callers need not check first.
void TfrmEntradaManual::LigarBalanca(bool ligar) {
  if (!BalancaDAZo || ligar == fBalancaLigada) return;
  BalancaDAZo->SetEdit(ligar ? fBalancaEdit.get() : nullptr);
  BalancaDAZo->SetLabel(ligar ? fBalancaLabel.get() : nullptr);
  fBalancaLigada = ligar;
}

void TfrmEntradaManual::SetConector() { fConector = &TConnectionFactory::GetInstance(); }

db::TConnection& TfrmEntradaManual::Conector() const {
  return fConector ? *fConector : TConnectionFactory::GetInstance();
}

void TfrmEntradaManual::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) form_support::AplicarDireitos(*this, "Venda Balcão");
}

// A product of Tipo "C" makes Calcular truncate instead of round, and gives a computed unit price
// three decimals instead of two.
bool TfrmEntradaManual::Combustivel() const { return fProduto && fProduto->Tipo == "C"; }

// Sets up the shared stock look-up on each click, since its options may be left from another use,
// then takes over the chosen product. A cancelled look-up (null or ID 0) leaves the previous
// product and its fields as they were.
void TfrmEntradaManual::btnProdutoClick() {
  modoPreco = static_cast<TModoPreco>(
      THelperString::ToIntegerDef(GetConfig("InfoGeral", "ModoVenda", 0, Conector()).AsString()));
  TEstoque& estoque = TEstoque::GetInstance(DonoJanela(this), Conector());
  const int32_t tabela = THelperString::ToIntegerDef(fTabPreco);
  // A table of 0 counts only when the text is exactly "0"; another text that converts to 0 gives
  // -2. So "7" selects 7, "0" selects 0 and "abc" selects -2.
  estoque.IdTabelaPreco = tabela == 0 && fTabPreco != "0" ? -2 : tabela;
  estoque.ExibirFracionados = true;
  estoque.ExibirRestaurante = true;
  estoque.Arredondar = fTipoEmissao == CFe;
  std::unique_ptr<TProdutoDto> produto = estoque.GetSaida("");
  if (!produto || produto->ID == 0) return;
  // Taking the new product destroys the old one, from which fPreco was obtained, so the pointer is
  // cleared at once.
  fProduto = std::move(produto);
  fPreco = nullptr;

  rbQuantidade->setEnabled(fProduto->un != "UN");
  AjustarCampos();
  // Manufatura "K" is accepted right away, without quantity, price or stock checks; Preco() is
  // then null and the caller has to expect that.
  if (fProduto->Manufatura == "K") {
    accept();
    return;
  }
  const bool promocional = fProduto->promocional == "S";
  // AjustarCampos opens these four fields for ordinary products but does not close them for
  // promotional ones; this loop does.
  for (TEditEx* e : {edtpAcrescimo, edtvAcrescimo, edtpDesconto, edtvDesconto}) Editavel(e, !promocional);
  Mostrar(edtCodProd, std::to_string(fProduto->ID));
  Mostrar(edtNomeProd, fProduto->nome);
  Mostrar(edtUnidade, fProduto->un);
  // The tier is first asked for with quantity zero; under mvAtacarejo, Calcular asks again with
  // the real quantity.
  fPreco = fProduto->GetValorVenda(Currency());
  if (fPreco) Mostrar(edtValUn, THelperFloat::ToStringF(fPreco->Valor(), TFloatFormat::ffNumber, 3));

  // The weight is read once and shown before the scale is linked for live updates. A bad reading
  // puts "0" in the quantity, which BtnOkClick refuses once calculated. Without a configured scale
  // a "KG" product starts at 1 like the others.
  if (fProduto->un == "KG" && BalancaDAZo->GetSituacao() != TTipoSituacao::tsNaoConfigurado) {
    BalancaDAZo->LerPeso();
    const bool bom = BalancaDAZo->GetSituacao() == TTipoSituacao::tsOk;
    Mostrar(EdtQuantidade, bom ? Simples(BalancaDAZo->GetPeso()) : "0");
    fBalancaLabel->MostrarSituacao(!bom, BalancaDAZo->GetMensagem());
    LigarBalanca(true);
  } else {
    Mostrar(EdtQuantidade, "1");
    LigarBalanca(false);
  }
  THelperControl::SetFocusSafe(EdtQuantidade);
}

void TfrmEntradaManual::Editavel(TEditEx* campo, bool editavel) {
  campo->SetReadOnlyEx(!editavel);
  // Read-only alone would still let Tab and the mouse stop on the field; without a focus policy
  // they skip it.
  campo->setFocusPolicy(editavel ? Qt::StrongFocus : Qt::NoFocus);
}

void TfrmEntradaManual::DefinirCampo(TCalcularCampo campo) {
  fCalcularCampo = campo;
  AjustarCampos();
}

// Zeroes the sums but not the field texts, which the next Calcular reads again. The inputs are
// closed first and then opened by choice: quantity when the subtotal is computed, subtotal when
// the quantity is, both when the unit price is. The unit price opens only with fAlterarValor, and
// not while it is the computed one.
void TfrmEntradaManual::AjustarCampos() {
  ValorSubtotal = fValorAcrecimo = fValorDesconto = ValorTotal = Currency();
  if (!fProduto) return;
  Editavel(edtValUn, fAlterarValor && rbValoUnitario->isEnabled() && fCalcularCampo != ccValorUnit);
  Editavel(EdtQuantidade, false);
  Editavel(edtSubtotal, false);
  if (fProduto->promocional != "S")
    for (TEditEx* e : {edtpAcrescimo, edtvAcrescimo, edtpDesconto, edtvDesconto}) Editavel(e, true);
  if (fCalcularCampo == ccSubtotal || fCalcularCampo == ccValorUnit) Editavel(EdtQuantidade, true);
  if (fCalcularCampo == ccQuantidade || fCalcularCampo == ccValorUnit) Editavel(edtSubtotal, true);
}

void TfrmEntradaManual::Calcular() {
  if (!fProduto) return;
  fProduto->Quantidade = ValorDe(EdtQuantidade);
  // The tier depends on the quantity in this mode, so it is chosen before the price is read below.
  if (modoPreco == mvAtacarejo) fPreco = fProduto->GetValorVenda(fProduto->Quantidade);
  ValorSubtotal = ValorDe(edtSubtotal);
  fValorAcrecimo = ValorDe(edtvAcrescimo);
  fValorDesconto = ValorDe(edtvDesconto);
  const Currency preco = fPreco ? fPreco->Valor() : Currency();
  // With quantity zero nothing is derived: the subtotal stays as typed, which also avoids dividing
  // by zero for the unit price.
  if (fProduto->Quantidade > Currency()) {
    const TTipoCalculo regra = Combustivel() ? tcTruncamento : tcArredondamento;
    if (fCalcularCampo == ccQuantidade) {
      // A zero price cannot give a quantity, so the typed one is kept. With a price, a subtotal of
      // 20,00 at 8,00 gives 2,5.
      if (preco > Currency()) fProduto->Quantidade = TCalculo::CalcularQtde(ValorSubtotal, preco, regra, -3, -2);
    } else if (fCalcularCampo == ccValorUnit) {
      if (fPreco)
        fPreco->SetValor(TCalculo::CalcularQtde(ValorSubtotal, fProduto->Quantidade, regra, Combustivel() ? -3 : -2, -2));
    } else {
      // For example 2,99 times 1,255 gives 3,75 after rounding to cents.
      ValorSubtotal = Arredondar2(preco * fProduto->Quantidade);
    }
  }
  ValorTotal = ValorSubtotal + fValorAcrecimo - fValorDesconto;
  {
    // Writing the subtotal would fire textChanged, which runs AcrescimoDesconto and from there
    // Calcular again; the blocker breaks that loop.
    const QSignalBlocker bloqueio(edtSubtotal);
    Mostrar(edtSubtotal, Simples(ValorSubtotal));
  }
  Mostrar(edtValUn, Simples(fPreco ? fPreco->Valor() : Currency()));
  Mostrar(EdtQuantidade, Simples(fProduto->Quantidade));
  Mostrar(edtTotal, Simples(ValorTotal));
}

// Takes the one field the user changed and derives its partner, percentage from value or the
// reverse, on the current subtotal. A discount of 10 % on 200,00 becomes 20,00 and leaves a total
// of 180,00. Without a product or a positive subtotal there is no base, so nothing happens.
void TfrmEntradaManual::AcrescimoDesconto(TEditEx* campo) {
  if (!campo->Alterado() || !fProduto || ValorSubtotal <= Currency()) return;
  const Currency pDesconto = ValorDe(edtpDesconto);
  const Currency vAcrescimo = ValorDe(edtvAcrescimo);
  const Currency pAcrescimo = ValorDe(edtpAcrescimo);
  const Currency vDesconto = ValorDe(edtvDesconto);
  const bool acrescimo = campo == edtpAcrescimo || campo == edtvAcrescimo;
  // A surcharge only while there is no discount, and the other way round.
  if (acrescimo && !(pDesconto <= Currency() || vAcrescimo != Currency())) return;
  if (!acrescimo && !(pAcrescimo <= Currency() || vDesconto != Currency())) return;

  TCalcAcrescimoDesconto calc;
  calc.SetPrincipal(ValorSubtotal);
  Currency valor = ValorDe(campo);
  auto aplicar = [&] {
    if (campo == edtpAcrescimo) calc.SetPercentualAcrescimo(valor);
    else if (campo == edtvAcrescimo) calc.SetValorAcrescimo(valor);
    else if (campo == edtpDesconto) calc.SetPercentualDesconto(valor);
    else calc.SetValorDesconto(valor);
  };
  aplicar();
  bool limitado = false;
  // A discount cannot exceed the subtotal: 250,00 typed on 200,00 is cut to 200,00 and applied
  // again, so that the percentage follows and the total stops at zero.
  if (campo == edtpDesconto && calc.PercentualDesconto() > Currency(100)) {
    valor = Currency(100);
    limitado = true;
    aplicar();
  } else if (campo == edtvDesconto && calc.ValorDesconto() > ValorSubtotal) {
    valor = ValorSubtotal;
    limitado = true;
    aplicar();
  }
  Mostrar(edtpAcrescimo, Simples(Arredondar2(calc.PercentualAcrescimo())));
  Mostrar(edtvAcrescimo, Simples(Arredondar2(calc.ValorAcrescimo())));
  Mostrar(edtpDesconto, Simples(Arredondar2(calc.PercentualDesconto())));
  Mostrar(edtvDesconto, Simples(Arredondar2(calc.ValorDesconto())));
  if (limitado && campo == edtpDesconto)
    Mostrar(edtpDesconto, THelperFloat::ToStringF(calc.PercentualDesconto(), TFloatFormat::ffFixed, 3));
  if (limitado && campo == edtvDesconto)
    Mostrar(edtvDesconto, THelperFloat::ToStringF(calc.ValorDesconto(), TFloatFormat::ffFixed, 2));
  // Last, because Calcular takes the surcharge and discount from the texts written above.
  Calcular();
}

bool TfrmEntradaManual::Recusar(const std::string& texto, QWidget* foco) {
  Mensagem(texto, "Atenção", MB_ICONERROR);
  THelperControl::SetFocusSafe(foco);
  return false;
}

// Each refusal keeps the dialog open with the focus on the field to correct. Product, price and
// quantity are required in any case; stock is compared only while BloquearEstoqueNegativo is on,
// which is its default.
void TfrmEntradaManual::BtnOkClick() {
  if (edtCodProd->text().trimmed().isEmpty() || edtNomeProd->text().trimmed().isEmpty() || !fProduto) {
    Recusar("Selecione um produto.", btnProduto);
    return;
  }
  if (!fPreco || fPreco->Valor() <= Currency()) {
    Recusar("O valor deve ser MAIOR que zero.", edtValUn);
    return;
  }
  if (fProduto->Quantidade <= Currency()) {
    Recusar("A quantidade deve ser MAIOR que zero.", EdtQuantidade);
    return;
  }
  if (!GetConfig("InfoGeral", "BloquearEstoqueNegativo", true, Conector()).AsBoolean()) {
    accept();
    return;
  }
  // A product of Manufatura "P" is judged by the stock of its components, the others by their own.
  // Equal is enough: stock 5 allows 5, but not 5,001.
  if (fProduto->Manufatura == "P") {
    if (!VerificarEstoqueComposicao(Conector(), std::to_string(fProduto->ID), fProduto->Quantidade)) {
      Recusar("A quantidade de composto excede o estoque de materia prima.", EdtQuantidade);
      return;
    }
  } else if (fProduto->Estoque < fProduto->Quantidade) {
    Recusar("Só existem " + THelperFloat::ToStringF(fProduto->Estoque, TFloatFormat::ffFixed, 3) +
                " unidades disponíveis.",
            EdtQuantidade);
    return;
  }
  accept();
}

bool TfrmEntradaManual::eventFilter(QObject* watched, QEvent* e) {
  auto* campo = qobject_cast<TEditEx*>(watched);
  const bool valor = campo && campo != edtCodProd && campo != edtNomeProd && campo != edtUnidade;
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      form_support::Protegido(
          [this] {
            // Moving the focus runs the field's focus-out first. A typed unit price reaches fPreco
            // there; otherwise Calcular would overwrite it with the old price.
            if (BtnOk->isEnabled()) BtnOk->setFocus();
            Calcular();
            // A negative total stops here and the dialog stays open.
            if (ValorTotal >= Currency()) BtnOkClick();
          },
          "Erro");
      return true;
    }
    if (k->key() == Qt::Key_Escape) {
      if (BtnCancel->isEnabled()) {
        BtnCancel->setFocus();
        reject();
      }
      return true;
    }
    // Amount fields take digits and one kind of separator, the comma; keys that carry no text,
    // such as the arrows, and Backspace pass. The quantity of a "UN" product refuses the comma
    // too, since it is sold whole.
    if (valor && !k->text().isEmpty() && k->key() != Qt::Key_Backspace) {
      const QChar c = k->text().front();
      const bool virgula = c == ',' && !(campo == EdtQuantidade && fProduto && fProduto->un == "UN");
      if (!c.isDigit() && !virgula) return true;
    }
  } else if (e->type() == QEvent::FocusOut && valor) {
    form_support::Protegido(
        [this, campo] {
          if (campo == EdtQuantidade || campo == edtSubtotal) {
            Calcular();
          } else if (campo == edtValUn) {
            Currency numero;
            // The price must enter the tier before Calcular, which rewrites the field from fPreco.
            // A text that is no number leaves the tier unchanged.
            if (fProduto && fPreco && LerNumero(campo->text().toStdString(), numero)) {
              fPreco->SetValor(numero);
              Calcular();
            }
          }
        },
        "Erro");
    // The edit records Alterado on its own focus-out, after this filter: judge the change afterwards.
    if (campo == edtpAcrescimo || campo == edtvAcrescimo || campo == edtpDesconto || campo == edtvDesconto) {
      const bool r = QDialog::eventFilter(watched, e);
      // The queued call runs once the focus-out is complete; with the dialog as its context, Qt
      // drops it if the dialog is destroyed first.
      QMetaObject::invokeMethod(
          this, [this, campo] { form_support::Protegido([this, campo] { AcrescimoDesconto(campo); }, "Erro"); },
          Qt::QueuedConnection);
      return r;
    }
  }
  return QDialog::eventFilter(watched, e);
}
