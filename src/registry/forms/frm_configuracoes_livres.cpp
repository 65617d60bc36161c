/*
 * Builds a settings window from a table of setting descriptions and moves values between those
 * settings and its controls. FormCreate loads one struct, fCarregados, and the Montar methods turn
 * it into controls, most of them kept by key in fControles. On save, Lidos lays the controls'
 * values over a copy of that struct, and the copy is checked, written and followed by the close of
 * the window. The emission type, the certificate tabs and the UniDANFE fields live outside the map
 * and are read one by one. The building order matters, because later steps use pages, buttons and
 * controls made by earlier ones.
 */
#include "registry/forms/frm_configuracoes_livres.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <climits>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/choice_controls_ex.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/edit_ex.h"
#include "base/forms/spin_edit_ex.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/message_box_codes.h"

using configuracoes_livres::TConfigLivre;
using configuracoes_livres::TTipoConfig;

namespace {

// Both helpers treat std::string as UTF-8, so accented text survives the trip into a control and
// back.
QString Q(const std::string& t) { return QString::fromStdString(t); }
std::string S(const QString& t) { return t.toStdString(); }

// The path of an edit with its "..." button beside it.
QPushButton* ComBotao(QWidget* pai, QFormLayout* f, const QString& rotulo, QWidget* campo, const char* nome) {
  auto* b = new QPushButton("...", pai);
  b->setObjectName(nome);
  auto* l = new QHBoxLayout;
  l->addWidget(campo, 1);
  l->addWidget(b);
  f->addRow(rotulo, l);
  return b;
}

TComboBoxEx2* Naturezas(QWidget* pai, const char* nome, const std::vector<std::string>& itens,
                        const std::string& escolhida) {
  auto* cb = new TComboBoxEx2(pai);
  cb->setObjectName(nome);
  for (const std::string& i : itens) cb->addItem(Q(i));
  // The items are added first because the selection is matched against them by code.
  cb->SetIndexByCode(Variant(escolhida), -1);
  return cb;
}

// The form layout every page of the window is given.
QFormLayout* Campos(QWidget* pagina) { return static_cast<QFormLayout*>(pagina->layout()); }

}  // namespace

TfrmConfiguracoesLivres::TfrmConfiguracoesLivres(QWidget* parent) : TFormBase(parent) {
  setObjectName("frmConfiguracoesLivres");
  setWindowTitle(QString::fromUtf8("Configurações"));
  auto* principal = new QVBoxLayout(this);
  pgcConfiguracoes = new QTabWidget(this);
  principal->addWidget(pgcConfiguracoes, 1);
  auto aba = [this](const char* titulo, QWidget*& w) {
    auto* rolagem = new QScrollArea(pgcConfiguracoes);
    rolagem->setWidgetResizable(true);
    w = new QWidget(rolagem);
    // setWidget reparents the page to the scroll area's viewport. From a page, the parent is
    // therefore the viewport and the grandparent the scroll area, which is what the tab widget
    // knows as its tab.
    rolagem->setWidget(w);
    pgcConfiguracoes->addTab(rolagem, QString::fromUtf8(titulo));
  };
  aba("Geral", tsGeral);
  aba("NFe", tsNFe);
  aba("Estoque", tsEstoque);
  aba("Email", tsEmail);
  aba("Delivery Web", tsDeliveryWeb);
  // Campos casts a page's layout to QFormLayout without checking, so a page handed to it must have
  // been given one, as here.
  for (QWidget* w : {tsGeral, tsNFe, tsEstoque, tsEmail, tsDeliveryWeb}) new QFormLayout(w);

  auto* rodape = new QHBoxLayout;
  rodape->addStretch(1);
  BtnOk = NovoBotao("BtnOk", "Salvar", "Salvar e Sair");
  BtnCancel = NovoBotao("BtnCancel", "Cancelar", "Cancelar e Sair");
  rodape->addWidget(BtnOk);
  rodape->addWidget(BtnCancel);
  principal->addLayout(rodape);
  Ligar(BtnOk, [this] { BtnOkClick(); });
  Ligar(BtnCancel, [this] { BtnCancelClick(); });
}

QWidget* TfrmConfiguracoesLivres::Controle(const std::string& chave) const {
  // Looked up with find, not operator[], so asking for an unknown key does not add an empty entry
  // that Lidos would later walk over.
  auto it = fControles.find(chave);
  return it == fControles.end() ? nullptr : it->second;
}

std::string TfrmConfiguracoesLivres::Caption() const { return S(windowTitle()); }

void TfrmConfiguracoesLivres::FormCreate() {
  db::TConnection& conexao = DM1->FDConnection;
  try {
    fCarregados = configuracoes_livres::Carregar(conexao, DadosEmpresa.CRT);
  } catch (...) {
    // Nothing was shown, so nothing may be written: only Cancelar is left.
    BtnOk->setEnabled(false);
    // Rethrowing also skips the building steps below, so fControles stays empty and cbTipoEmissao
    // null.
    throw;
  }
  // The certificate tabs come first because MontarConfiguracoes places settings on them.
  // LigarEventos needs the path buttons the Montar methods create, and AtualizarEstados needs the
  // UniDANFE controls.
  MontarCertificado();
  MontarConfiguracoes();
  MontarUniDANFE();
  MontarAbaEstoque();
  // The external emitter's file belongs to the emitter working through exchange folders.
  auto* uniNFe = static_cast<TEditEx*>(Controle("arqConfigUniNFe"));
  uniNFe->SetReadOnlyEx(fCarregados.EmissorNFe != 1);
  btnUniNFe->setEnabled(fCarregados.EmissorNFe == 1);
  LigarEventos();
  AtualizarEstados();
  // Two parents up from the page is its scroll area, the widget that was added as the tab; passing
  // tsGeral itself would select nothing.
  pgcConfiguracoes->setCurrentWidget(tsGeral->parentWidget()->parentWidget());
}

void TfrmConfiguracoesLivres::MontarCertificado() {
  // The certificate: a PKCS#12 file with its password, or the serial of a store certificate.
  pgcCertificado = new QTabWidget(tsNFe);
  pgcCertificado->setObjectName("pgcCertificado");
  QWidget* tsA1 = new QWidget(pgcCertificado);
  QWidget* tsA3 = new QWidget(pgcCertificado);
  // These layouts are needed before any setting is placed, since Campos is also applied to the two
  // certificate pages.
  new QFormLayout(tsA1);
  new QFormLayout(tsA3);
  pgcCertificado->addTab(tsA1, "Certificado A1");
  pgcCertificado->addTab(tsA3, "Certificado A1-A3");
}

void TfrmConfiguracoesLivres::MontarConfiguracoes() {
  const std::map<std::string, QWidget*> paginas = {{"Geral", tsGeral},
                                                   {"NFe", tsNFe},
                                                   {"Email", tsEmail},
                                                   {"Delivery Web", tsDeliveryWeb}};
  QWidget* tsA1 = pgcCertificado->widget(0);
  QWidget* tsA3 = pgcCertificado->widget(1);
  for (const TConfigLivre& l : configuracoes_livres::Configuracoes()) {
    // A setting that is hidden or has an empty label gets no control. Its loaded value still
    // reaches Salvar, because Lidos starts from a copy of fCarregados.
    if (l.Oculta || !*l.Rotulo) continue;
    const std::string chave = l.Chave;
    // at() throws for a page name outside the map, so a setting with a control must name one of
    // these four pages; "Estoque" is not among them.
    QWidget* pagina = paginas.at(l.Pagina);
    // Four keys leave the page named in their description for a certificate tab: the file and its
    // password go to the first, the serial and httpIndy to the second.
    if (chave == "CaminhoCertificado" || chave == "SenhaCertificado") pagina = tsA1;
    if (chave == "numeroSerieCertificado" || chave == "httpIndy") pagina = tsA3;
    // A null return means the control is kept elsewhere, so the map holds no null pointers for
    // Lidos to meet.
    if (QWidget* controle = NovoControle(l, pagina, *Campos(pagina))) {
      controle->setObjectName(Q("cfg" + chave));
      fControles[chave] = controle;
    }
    // The certificate tabs become a row of the NF-e form when httpIndy is reached. NF-e settings
    // listed before it therefore appear above the tabs, and those listed after it below them.
    if (chave == "httpIndy") Campos(tsNFe)->addRow(pgcCertificado);
  }
  // The setting is the tab index itself: 0 opens "Certificado A1" and 1 "Certificado A1-A3". Lidos
  // writes the index back, so reordering the tabs would change the meaning of stored values.
  pgcCertificado->setCurrentIndex(fCarregados.Inteiro("TipoCertificado"));
}

QWidget* TfrmConfiguracoesLivres::NovoControle(const TConfigLivre& l, QWidget* pagina, QFormLayout& f) {
  const configuracoes_livres::TConfiguracoesLivres& c = fCarregados;
  const std::string chave = l.Chave;
  const QString rotulo = QString::fromUtf8(l.Rotulo);
  switch (l.Tipo) {
    case TTipoConfig::Booleano: {
      auto* caixa = new TCheckBoxEx(pagina);
      caixa->setText(rotulo);
      // Set before the toggled connection below, so loading a value does not run AtualizarEstados
      // while other controls are still to be built.
      caixa->setChecked(c.Booleano(chave));
      f.addRow(caixa);
      // Outside ModoPosto the row is hidden but the box still exists and is registered, so saving
      // writes back the value that was loaded.
      if (l.Posto) f.setRowVisible(caixa, ModoPosto);
      connect(caixa, &QCheckBox::toggled, this, [this] { AtualizarEstados(); });
      return caixa;
    }
    case TTipoConfig::Inteiro: {
      auto* numero = new TSpinEditEx(pagina);
      // The range is opened before the value is set, because a spin box defaults to 0 to 99 and
      // clamps: a stored 120 would show as 99 and be saved as 99.
      numero->setRange(INT_MIN, INT_MAX);
      numero->setValue(c.Inteiro(chave));
      f.addRow(rotulo, numero);
      return numero;
    }
    case TTipoConfig::TipoEmissao: {
      cbTipoEmissao = new TComboBoxEx2(pagina);
      cbTipoEmissao->setObjectName("cbTipoEmissao");
      for (const std::string& t : configuracoes_livres::TiposEmissao()) cbTipoEmissao->addItem(Q(t));
      cbTipoEmissao->setCurrentIndex(IndiceDoCodigo(configuracoes_livres::TiposEmissao(), c.Texto(chave), 0));
      f.addRow(rotulo, cbTipoEmissao);
      // Returned as null because the combo shows code and description together; Lidos takes the
      // code out of the text separately instead of handling it in its loop over the map.
      return nullptr;
    }
    default: {
      auto* texto = new TEditEx(pagina);
      // Settings marked ManterCaixa keep the case as typed, which matters for values such as
      // passwords and paths; the others use upper case.
      texto->SetCharCase(l.ManterCaixa ? TEditCharCase::ecNormal : TEditCharCase::ecUpperCase);
      // Password echo masks only the display; text() still returns the real value, so saving works
      // as for an ordinary edit.
      if (l.Segredo) texto->setEchoMode(QLineEdit::Password);
      texto->setText(Q(c.Texto(chave)));
      // These keys get a "..." button, and its pointer is kept because LigarEventos attaches the
      // handlers later. Renaming a key in the settings table means changing it here and in the
      // click handlers too.
      if (chave == "pastaSchemas") btnPastaSchemas = ComBotao(pagina, &f, rotulo, texto, "btnPastaSchemas");
      else if (chave == "CaminhoCertificado") btnCertificado = ComBotao(pagina, &f, rotulo, texto, "btnCertificado");
      else if (chave == "arqConfigUniNFe") btnUniNFe = ComBotao(pagina, &f, rotulo, texto, "btnUniNFe");
      else if (chave == "numeroSerieCertificado")
        btnNumeroSerie = ComBotao(pagina, &f, rotulo, texto, "btnNumeroSerie");
      else f.addRow(rotulo, texto);
      return texto;
    }
  }
}

void TfrmConfiguracoesLivres::MontarUniDANFE() {
  const configuracoes_livres::TConfiguracoesLivres& c = fCarregados;
  QFormLayout* fn = Campos(tsNFe);
  cbUsarUniDANFE = new TCheckBoxEx(tsNFe);
  cbUsarUniDANFE->setObjectName("cbUsarUniDANFE");
  cbUsarUniDANFE->setText("Usar UniDANFE");
  // As with the other boxes, the state is set before the signal is connected, so no refresh runs
  // during the build.
  cbUsarUniDANFE->setChecked(c.UsarUniDANFE);
  fn->addRow(cbUsarUniDANFE);
  edtCaminhoUniDANFE = new TEditEx(tsNFe);
  edtCaminhoUniDANFE->setObjectName("edtCaminhoUniDANFE");
  edtCaminhoUniDANFE->SetCharCase(TEditCharCase::ecNormal);
  edtCaminhoUniDANFE->setText(Q(c.CaminhoUniDANFE));
  btnUniDANFE = ComBotao(tsNFe, fn, "Caminho UniDANFE", edtCaminhoUniDANFE, "btnUniDANFE");
  connect(cbUsarUniDANFE, &QCheckBox::toggled, this, [this] { AtualizarEstados(); });
}

// Lidos reads none of these controls, so text typed here stays on screen and the struct passed to
// Salvar carries the values that were loaded.
void TfrmConfiguracoesLivres::MontarAbaEstoque() {
  // "Estoque": the NF-e defaults that this window shows without writing.
  const configuracoes_livres::TConfiguracoesLivres& c = fCarregados;
  QFormLayout* fe = Campos(tsEstoque);
  cbNatOpEnt = Naturezas(tsEstoque, "cbNatOpEnt", c.NaturezasEntrada, c.NatOpEnt);
  cbNatOpSai = Naturezas(tsEstoque, "cbNatOpSai", c.NaturezasSaida, c.NatOpSai);
  fe->addRow(QString::fromUtf8("Nat. Op. Entrada"), cbNatOpEnt);
  fe->addRow(QString::fromUtf8("Nat. Op. Saída"), cbNatOpSai);
  edtEspecie = new TEditEx(tsEstoque);
  edtEspecie->setText(Q(c.Especie));
  fe->addRow("Especie", edtEspecie);
  edtMarca = new TEditEx(tsEstoque);
  edtMarca->setText(Q(c.Marca));
  fe->addRow("Marca", edtMarca);
  memInfCplNFe = new QPlainTextEdit(tsEstoque);
  memInfCplNFe->setPlainText(Q(c.InfCplNFe));
  fe->addRow(QString::fromUtf8("Informações Complementares"), memInfCplNFe);
}

void TfrmConfiguracoesLivres::LigarEventos() {
  Ligar(btnPastaSchemas, [this] { btnPastaSchemasClick(); });
  Ligar(btnCertificado, [this] { btnCertificadoClick(); });
  Ligar(btnUniNFe, [this] { btnUniNFeClick(); });
  Ligar(btnUniDANFE, [this] { btnUniDANFEClick(); });
  Ligar(btnNumeroSerie, [this] { btnNumeroSerieClick(); });
}

void TfrmConfiguracoesLivres::AtualizarEstados() {
  // The cast is unchecked, so the key must belong to a setting that has a check box on screen.
  auto marcado = [this](const char* chave) { return static_cast<QCheckBox*>(Controle(chave))->isChecked(); };
  // TempoEstoque stands for the whole set of controls: until it has been built there is nothing to
  // refresh, and the lookups below would return null.
  if (!Controle("TempoEstoque")) return;
  // Hiding the row does not drop its value. With TempoEstoque at 30, unticking AtivarCalculo hides
  // the field and Lidos still reads 30.
  static_cast<QFormLayout*>(tsGeral->layout())->setRowVisible(Controle("TempoEstoque"), marcado("AtivarCalculo"));
  edtCaminhoUniDANFE->SetReadOnlyEx(!cbUsarUniDANFE->isChecked());
  btnUniDANFE->setEnabled(cbUsarUniDANFE->isChecked());
  const bool delivery = marcado("AtivarDeliveryWeb");
  // Disabled controls keep their text and are still read by Lidos, so switching the delivery off
  // does not erase the credentials. Each key listed must have a control, as the pointer is used
  // without a test.
  for (const char* chave :
       {"MaquinaDeliveryWeb", "Chave2Me", "CredencialIfood", "SenhaShIfood", "UsuarioIfood", "SenhaIfood"})
    Controle(chave)->setEnabled(delivery);
}

configuracoes_livres::TConfiguracoesLivres TfrmConfiguracoesLivres::Lidos() const {
  // Starting from the loaded struct preserves whatever has no control, such as the hidden
  // settings.
  configuracoes_livres::TConfiguracoesLivres c = fCarregados;
  for (const auto& [chave, controle] : fControles) {
    // The control's class decides the type stored: boolean, 32-bit integer or text. A control of
    // another class would be passed over and its loaded value kept, so a new kind of control needs
    // its own branch here.
    if (auto* caixa = qobject_cast<QCheckBox*>(controle)) c.Valores[chave] = Variant(caixa->isChecked());
    else if (auto* numero = qobject_cast<QSpinBox*>(controle)) c.Valores[chave] = Variant(int32_t{numero->value()});
    else if (auto* texto = qobject_cast<QLineEdit*>(controle)) c.Valores[chave] = Variant(S(texto->text()));
  }
  // Only the code part of the visible item is stored, the same form NovoControle uses to find the
  // item on load.
  c.Valores["tpEmissao"] = Variant(ExtrairCodigo(S(cbTipoEmissao->currentText())));
  c.Valores["TipoCertificado"] = Variant(int32_t{pgcCertificado->currentIndex()});
  c.UsarUniDANFE = cbUsarUniDANFE->isChecked();
  c.CaminhoUniDANFE = S(edtCaminhoUniDANFE->text());
  return c;
}

void TfrmConfiguracoesLivres::BtnOkClick() {
  // The combo is null until the controls are built, and Lidos dereferences it, so a call before a
  // successful load ends here.
  if (!cbTipoEmissao) return;
  const configuracoes_livres::TConfiguracoesLivres c = Lidos();
  const configuracoes_livres::TValidacao v = configuracoes_livres::Validar(c);
  if (v.Resultado.HasError) {
    Mensagem(v.Resultado.Mensage, Caption(), MB_ICONINFORMATION);
    // The page is changed before the focus is set, because a control on a hidden page cannot take
    // it.
    pgcConfiguracoes->setCurrentWidget(tsGeral->parentWidget()->parentWidget());
    THelperControl::SetFocusSafe(Controle(v.Campo));
    return;
  }
  // The struct written is the very one that was checked. If Salvar throws, the close is not
  // reached and the window keeps what was typed.
  configuracoes_livres::Salvar(c, DM1->FDConnection, Now());
  form_support::Fechar(*this);
}

void TfrmConfiguracoesLivres::BtnCancelClick() { form_support::Fechar(*this); }

bool TfrmConfiguracoesLivres::FormKeyDown(QKeyEvent& key, QWidget* focado) {
  // Only a bare Esc asks for confirmation; with a modifier held it goes to the base class. The
  // Cancelar button closes without asking.
  if (key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier) {
    if (Mensagem("Deseja sair sem salvar as alterações?", Caption(), MB_YESNO + MB_ICONQUESTION) == IDYES)
      form_support::Fechar(*this);
    // Reported as handled even when the answer is no, so the base class does not act on the same
    // key.
    return true;
  }
  return TFormBase::FormKeyDown(key, focado);
}

void TfrmConfiguracoesLivres::btnPastaSchemasClick() {
  auto* campo = static_cast<TEditEx*>(Controle("pastaSchemas"));
  std::string pasta = S(campo->text());
  if (!EscolherPasta("Selecionar pasta de Schemas.", pasta)) return;
  // Stored paths end in "/": "/dados/schemas" becomes "/dados/schemas/", and one already ending so
  // is unchanged. The empty test must come first, since back() on an empty string is undefined.
  if (pasta.empty() || pasta.back() != '/') pasta += '/';
  campo->setText(Q(pasta));
}

void TfrmConfiguracoesLivres::btnCertificadoClick() {
  auto* campo = static_cast<TEditEx*>(Controle("CaminhoCertificado"));
  // The current path goes in and the chosen one comes out through the same variable; cancelling
  // returns before the field is touched.
  std::string arquivo = S(campo->text());
  if (!EscolherArquivo(TTipoDialogoArquivo::Abrir, "Selecione o Certificado",
                       "Arquivos PFX (*.pfx)|*.pfx|Todos os Arquivos (*.*)|*.*", "*.pfx", arquivo))
    return;
  campo->setText(Q(arquivo));
}

void TfrmConfiguracoesLivres::btnUniNFeClick() {
  auto* campo = static_cast<TEditEx*>(Controle("arqConfigUniNFe"));
  std::string arquivo = S(campo->text());
  if (!EscolherArquivo(TTipoDialogoArquivo::Abrir, "Arquivo de configuração do UNI NFe",
                       "UniNfeConfig|UniNfeConfig.xml", "UniNfeConfig.xml", arquivo))
    return;
  // Ownership is tested against the company's CNPJ before the field changes, so a refused file
  // leaves the previous path in place.
  if (!configuracoes_livres::ArquivoUniNFeDaEmpresa(arquivo, DadosEmpresa.CNPJ)) {
    Mensagem("O arquivo selecionado não pertence a esta empresa.", Caption(), MB_ICONINFORMATION);
    return;
  }
  campo->setText(Q(arquivo));
}

void TfrmConfiguracoesLivres::btnUniDANFEClick() {
  std::string arquivo = S(edtCaminhoUniDANFE->text());
  if (!EscolherArquivo(TTipoDialogoArquivo::Abrir, "Selecione o Exe do UniDANFE",
                       "Arquivos EXE (*.exe)|*.exe|Todos os Arquivos (*.*)|*.*", "*.exe", arquivo))
    return;
  edtCaminhoUniDANFE->setText(Q(arquivo));
}

void TfrmConfiguracoesLivres::btnNumeroSerieClick() {
  db::TConnection& conexao = DM1->FDConnection;
  // The open tab's index tells the lookup which kind of certificate is wanted. A chooser given
  // through SetEscolhaCertificado takes precedence over the emitter's, and on an error the field
  // keeps its previous serial.
  const TReturnString r = configuracoes_livres::EscolherNumeroSerie(
      conexao, pgcCertificado->currentIndex(), fEscolha ? fEscolha : configuracoes_livres::EscolhaDoEmissor(conexao));
  if (!r.HasError) static_cast<TEditEx*>(Controle("numeroSerieCertificado"))->setText(Q(r.Value));
}
