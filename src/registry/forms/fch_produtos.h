#pragma once
// TfchProdutos: the record form of one product or service, on the data module's zqProdutos, which the caller
// has appended or put into edit. Its tabs hold the general fields, the entry and exit taxes with their pickers,
// the additional bar codes and the picture gallery; the right-hand panel builds the sale price and shows the
// main picture. Saving checks the row first and zeroes the rates the situation codes lock.
#include <memory>
#include <string>
#include <vector>

#include "database/forms/fch_base.h"
#include "registry/codigo_barras_produto.h"
#include "registry/imagens_produto.h"
#include "registry/produtos_regras.h"

class QAction;
class QCheckBox;
class QFormLayout;
class QGridLayout;
class QGroupBox;
class QLabel;
class QTabWidget;
class QWidget;
class TComboBoxEx2;
class TDBButtonEditEx;
class TDBCheckBoxEx;
class TDBGridEx;
class TDBMemoEx;
class TDBRadioGroupEx;
class TEditEx;
class TImpostosDto;
class TJPEGImage;
class TSatConfig;

class TfchProdutos : public TfchBase {
  Q_OBJECT

 public:
  TfchProdutos();
  ~TfchProdutos() override;

  // The bar-code generator's draw (tests force collisions with it).
  codigo_barras_produto::TSorteio Sorteio;

  QTabWidget* pgcProduto;
  QWidget *tsGeral, *tsImpEntrada, *tsImpSaida, *tsCodigoBarras, *tsImagens;
  // Header and "Geral".
  TDBRadioGroupEx* rgStatus;
  TDBEditEx* DBEditExDescricao;
  TDBButtonEditEx* dbeGrupo;
  TDBButtonEditEx* debCodBarras;
  TDBEditEx* dbeValCompra;
  TDBEditEx* DBEditExValVenda;
  TDBButtonEditEx* dbeNcmCnae;
  TDBButtonEditEx* dbeCestCps;
  QLabel *lblNcmCnae, *lblCestCps;
  TComboBoxEx2* cbUnidade;
  TComboBoxEx2* cbProducao;
  TDBEditEx *dbeEstoqueMin, *dbePesoLiquido, *dbePesoBruto, *dbeQtdeDiasVenc;
  QWidget* lgCombustivel;
  TDBButtonEditEx* dbeANP;
  TDBEditEx *dbeCODIF, *dbepGLP, *dbepGNn, *dbepGNi;
  TDBEditEx *dbeLocalizacao, *dbeReferencia, *dbeDtCadastro, *dbeDtAtualizacao;
  TDBMemoEx* DBMemoDescricao;
  TDBCheckBoxEx* cbCargaBalanca;
  QPushButton* cxbDuplicarProduto;
  // "Imp. Entrada".
  TComboBoxEx2 *cbOrigemEnt, *cbCstIcmsEntrada, *cbCstPisEntrada, *cbCstCofinsEntrada, *cbCstIpiEntrada;
  TComboBoxEx2 *cbNatContribuicaoPIS, *cbNatContribuicaoCOFINS;
  TDBEditEx *dbepRedICMSEnt, *dbepICMSEnt, *dbepICMSSTEnt, *dbepAgrICMSSTEnt, *dbepRedICMSSTEnt;
  TDBEditEx *dbepPISEnt, *dbepCOFINSEnt, *dbepIPIEnt;
  QLabel* lblIcmsEnt;
  // "Imp. Saída".
  TComboBoxEx2 *cbOrigem, *cbCstIcmsSaida, *cbCstPisSaida, *cbCstCofinsSaida, *cbCstIpiSaida, *cbDecreto29560;
  TComboBoxEx2 *cbNatCreditoPIS, *cbNatCreditoCOFINS;
  QLabel *liSN, *liDecreto29560, *lblIcmsSai;
  TDBEditEx* DBEditExSN;
  TDBButtonEditEx* DBEditEx24;
  TDBEditEx *dbepRedICMS, *dbepICMS, *dbepICMSST, *dbepAgrICMSST, *dbepRedICMSST;
  TDBEditEx *dbepPIS, *dbepCOFINS, *dbepIPI, *dbeExIPI, *dbeIdNatReceitaPIS, *dbeIdNatReceitaCOFINS;
  TDBButtonEditEx *dbeNatReceitaPISSaida, *dbeNatRecCofinsSaida;
  // "Código de Barras".
  TDBGridEx* dbgCodigoBarras;
  QPushButton *btnAddBarras, *btnEditBarras, *btnDeleteBarras;
  // "Imagens": one picture of cdsImagens at a time.
  QLabel* grdImagens;
  QPushButton *btnImagemAnterior, *btnImagemProxima, *btnAddImagens, *btnDelImagens;
  // The price panel and the main picture.
  QGroupBox* pnlPreco;
  QCheckBox *cbObterImpCompra, *cbObterImpVenda;
  TDBEditEx *dbePDescontoComp, *dbePFrete, *dbePSeguro, *dbePOutrDesp, *dbePIPIPreco, *dbePAgregacao, *dbePImpCompra,
      *dbeValAquisicao, *dbePCusto, *dbePLucro, *dbePComissao, *dbePImpVenda, *DBEditEx16;
  TEditEx *edtDescontoVal, *edtFreteVal, *edtSeguroVal, *edtOutrasDespVal, *edtIPIVal, *edtAgregacaoVal,
      *edtImpCompraVal, *edtCustoVal, *edtLucroVal, *edtComissaoVal, *edtImpVendaVal, *edtLucroReal;
  QPushButton* btnCalcular;
  QLabel* Image;
  QPushButton *BitBtn4, *BitBtn5;
  // The image control's menu item that takes the picture with the web camera; off without a camera.
  QAction* acCamera;

  void FormCreate() override;
  void FormShow() override;
  void FormClose() override;
  void BtnOkClick() override;

  // Writes the combos into the row and checks it; a refusal is shown, with its tab and editor chosen.
  bool ValidarCampos();
  void ZerarAliquotasBloqueadas();
  void AjustarTipoProduto();
  void cxbDuplicarProdutoClick();
  // The correction links' entry: the tab and editor of a column of the row.
  void SelecionarCampo(const std::string& campo);
  // The path a camera picture takes into the image control.
  void ImagemDaCamera(const TJPEGImage& imagem);
  // The gallery as loaded: the picture keys in order, and the one shown.
  const std::vector<imagens_produto::TImagemProduto>& cdsImagens() const { return fImagens; }
  int ImagemAtual() const { return fImagemAtual; }
  const produtos_regras::TAliquotasProduto& Aliquotas() const { return fAliquotas; }

 private:
  db::TQueryDataSet& Prod() const;
  db::TConnection& Conexao() const;
  std::string Caption() const;
  bool Novo() const;
  int64_t IdProduto() const;
  void CriarGeral();
  // The entry and exit tax tabs, then the situation-code combos' handlers.
  void CriarImpostos();
  void CriarImpostosEntrada();
  void CriarImpostosSaida();
  // The exit tab's PIS or COFINS group: situation, rate, revenue nature and credit reversal, named by nomes.
  void CriarPisCofinsSaida(QFormLayout* lay, const char* tax, TComboBoxEx2*& cst, TDBEditEx*& pct, TDBEditEx*& id,
                           TDBButtonEditEx*& nat, TComboBoxEx2*& credito, const char* const nomes[6], bool pis);
  void LigarSituacoes();
  void CriarCodigoBarras();
  void CriarImagens();
  void CriarPainelPreco(QGridLayout* grade);
  void CarregarCampos();
  void CarregarCombosImpostos();
  void cbUnidadePropertiesChange();
  // The change handlers of the situation-code combos, and their application to the editors.
  void cbCstIcmsChange(char lado);
  void cbCstIpiChange(char lado);
  void cbCstPisChange(char lado);
  void cbCstCofinsChange(char lado);
  void AplicarSomenteLeitura();
  void RodarHandlersCst();
  // Pickers.
  void DBEditEx2PropertiesButtonClick();
  void dbeNcmCnaePropertiesButtonClick();
  void dbeCestCpsPropertiesButtonClick();
  void dbeANPPropertiesButtonClick();
  void DBEditEx24PropertiesButtonClick();
  void NaturezaReceita(bool pis);
  void SelecionarNCM();
  void AplicarImpostosGrupo(int32_t idGrupo);
  // One rule into one side of the tax tabs.
  void AplicarRegra(const TImpostosDto& regra, char lado);
  // The price panel.
  void Calcular(bool inverso);
  void DBEditEx16Exit();
  void AtualizarObterImpostos();
  // Bar codes.
  void DBEditEx3PropertiesButtonClick();
  bool CodigoBarrasExiste(const std::string& codigo);
  void btnAddBarrasClick();
  void btnEditBarrasClick();
  void btnDeleteBarrasClick();
  // Pictures.
  void CarregarImagens(int64_t id);
  void MostrarImagemGaleria();
  void BitBtn4Click();
  void BitBtn5Click();
  void acCameraClick();
  void ImagePropertiesAssignPicture(const TJPEGImage& imagem, const std::string& arquivo);
  void btnAddImagensClick();
  void btnDelImagensClick();
  bool EscolherJpeg(std::string& arquivo);
  void Focar(produtos_regras::TAba aba, QWidget* editor);

  std::unique_ptr<TImpostosDto> dtoEntrada;
  std::unique_ptr<TImpostosDto> dtoSaida;
  TSatConfig* Configuracoes = nullptr;
  produtos_regras::TAliquotasProduto fAliquotas;
  std::vector<imagens_produto::TImagemProduto> fImagens;
  int fImagemAtual = -1;
  // The unit combo's codes, and the ICMS combos' regime.
  int fCRT = 3;
};
