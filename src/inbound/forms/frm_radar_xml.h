#pragma once
// TfrmRadarXML ("Radar XML"): the notes issued to the company in the last three months, fetched from the
// distribution service when the window opens, with the recipient's events for the chosen note. Imported notes
// show green, cancelled ones red. "Importar XML" downloads the chosen note, which must pass the inbound check,
// and swaps the grid for the import panel, whose "Gravar" writes it as a movement through the folder import's
// steps.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "inbound/importacao_xml.h"
#include "inbound/radar_nfe.h"
#include "platform/db/connection.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class TComboBoxEx2;
class TEscolhasImportacao;
namespace nfe {
struct TEmissorObtido;
}

class TfrmRadarXML : public QDialog {
  Q_OBJECT

 public:
  // On the program's connection, its NF-e emitter for downloads (none when the factory fails), the company's
  // CNPJ and the logged operator.
  explicit TfrmRadarXML(QWidget* parent = nullptr);
  TfrmRadarXML(db::TConnection& conector, nfe::TEmissorNFe* emissor, const std::string& cnpjEmpresa,
               int32_t idOperador, QWidget* parent = nullptr);
  // Without an emitter, its reason goes into the one message the fetch shows.
  TfrmRadarXML(db::TConnection& conector, const nfe::TEmissorObtido& emissor, const std::string& cnpjEmpresa,
               int32_t idOperador, QWidget* parent = nullptr);
  ~TfrmRadarXML() override;

  // Fetches, fills the grid and shows the window modally.
  void Execute();
  // The fetch and the grid without showing the window (Execute's first steps).
  void Preparar();
  // The daily check (never shows the window); true when it completed.
  bool VerificarNotas() { return fRadar.VerificarNotas(); }

  enum TColuna { colChave, colRazaoSocial, colCpfCnpj, colIe, colDtEmissao, colValor, colSituacao, colTotal };

  QTableWidget* grid = nullptr;
  QPushButton* btnConfirmar = nullptr;
  QPushButton* btnRejeitar = nullptr;
  QPushButton* btnOperacaoNaoRealizada = nullptr;
  QPushButton* btnImportarXML = nullptr;
  QPushButton* BtnOk = nullptr;  // "Sair"
  // The two panels: the grid (0) and the import of the downloaded note (1).
  QStackedWidget* lgBase = nullptr;
  QLabel* labelMsg = nullptr;
  TComboBoxEx2* cbImpCadastro = nullptr;
  TComboBoxEx2* cbNatop = nullptr;
  TComboBoxEx2* cbCFOP = nullptr;
  QPushButton* btnImportar = nullptr;  // "Gravar"
  QPushButton* BtnCancel = nullptr;    // "Cancelar"

  void btnImportarXMLClick();
  void btnImportarClick();
  void BtnCancelClick();
  inbound::TImportacaoXML& Importacao() { return *fImportacao; }

  const std::vector<inbound::TLinhaRadar>& Linhas() const { return fLinhas; }
  // The text colour of a row: green imported, red cancelled (red wins), none otherwise.
  static Qt::GlobalColor CorDaLinha(const inbound::TLinhaRadar& linha);

 private:
  void Montar();
  void Manifestar(const inbound::TManifestoRadar& manifesto);
  // Empties the loaded note and both choices.
  void LimparNota();
  void PintarLinha(int linha);

  db::TConnection& fConector;
  int32_t fIdOperador;
  inbound::TRadarNFe fRadar;
  std::unique_ptr<inbound::TImportacaoXML> fImportacao;
  std::unique_ptr<TEscolhasImportacao> fEscolhas;
  std::vector<inbound::TLinhaRadar> fLinhas;
};
