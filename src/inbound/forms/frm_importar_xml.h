#pragma once
// TfrmImportarXML ("Importar XML"): the MDI window that turns NF-e XML files of a folder into stock movements.
// It lists the notes that concern the company, are not imported yet and pass the inbound check (the refused ones
// are named with their reasons; a note whose chain or SEFAZ confirmation could not be had is marked), shows the
// chosen one, and imports the checked ones with the chosen nature, CFOP and tax source, completing the supplier
// links through TfrmFornecedorProduto; a checked note SEFAZ did not confirm is imported only when the operator
// says so.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "inbound/importacao_xml.h"
#include "platform/db/connection.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TComboBoxEx2;
class TEscolhasImportacao;

class TfrmImportarXML : public QWidget {
  Q_OBJECT

 public:
  // On the program's connection, the company's CNPJ and the logged operator.
  explicit TfrmImportarXML(QWidget* parent = nullptr);
  TfrmImportarXML(db::TConnection& conector, const std::string& cnpjEmpresa, int32_t idOperador,
                  QWidget* parent = nullptr);
  ~TfrmImportarXML() override;

  QLineEdit* edtPasta = nullptr;
  QPushButton* btnPasta = nullptr;
  QPushButton* btnDownloadXML = nullptr;  // "Download XML"
  QListWidget* clbNotas = nullptr;
  QPushButton* BitBtn1 = nullptr;  // "Incluir Todos"
  QPushButton* BitBtn5 = nullptr;  // "Remover Todos"
  QLabel* labelMsg = nullptr;
  TComboBoxEx2* cbNatop = nullptr;
  TComboBoxEx2* cbCFOP = nullptr;
  TComboBoxEx2* cbImpCadastro = nullptr;
  QLabel* lNatureza = nullptr;
  QLabel* lSerie = nullptr;
  QLabel* lNumero = nullptr;
  QLabel* lEmitDest = nullptr;
  QLabel* lMovimentacao = nullptr;
  QPlainTextEdit* MemoProdutos = nullptr;
  QPushButton* BtnOk = nullptr;      // "Importar"
  QPushButton* BtnCancel = nullptr;  // "Sair"

  inbound::TImportacaoXML& Importacao() { return *fImportacao; }

  void btnPastaClick();
  // The note of one access key through TfrmDownloadXML, loaded as SetXML loads a file.
  void btnDownloadXMLClick();
  void BtnOkClick();
  // One file (when it exists): the list emptied, the folder set to the file's, the note checked when listed and
  // the folder button disabled.
  void SetXML(const std::string& arquivo);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Montar();
  void CarregarPasta(const std::string& pasta);
  // One file of that folder listed and checked, the folder button disabled.
  void CarregarUm(const std::string& pasta, const std::string& arquivo);
  void MostrarNota(int index);
  void LimparTela(bool limparPasta);
  void PreencherLista();
  // The trust folder's warning and the refused files, in one message.
  void MostrarRecusas(const std::vector<inbound::TRecusa>& recusas);

  db::TConnection& fConector;
  int32_t fIdOperador;
  std::unique_ptr<inbound::TImportacaoXML> fImportacao;
  std::unique_ptr<TEscolhasImportacao> fEscolhas;
};
