#pragma once
// TfchGrupoProdutos: the record form of one product group (table grupo_produtos) on the data module's
// zqGrupoProdutos, with the group's entry ("E") and exit ("S") tax rules of table impostos and its picture. A tab
// whose ICMS situation is left unchosen writes no rule. The rules and the group are saved together: when any
// part fails, none of this save's rows stays.
#include <memory>

#include "database/forms/fch_base.h"
#include "registry/forms/painel_impostos.h"

class QGroupBox;
class QLabel;
class QTabWidget;
class TComboBoxEx2;
class TDBCheckBoxEx;
class TImpostosDto;
class TJPEGImage;

class TfchGrupoProdutos : public TfchBase {
  Q_OBJECT

 public:
  TfchGrupoProdutos();
  ~TfchGrupoProdutos() override;

  TDBEditEx* edtDescricao;
  TComboBoxEx2* cbTipo;
  TComboBoxEx2* cbSubTipo;
  // "Fracionado": tpFracionado "S" or "N".
  TDBCheckBoxEx* dbcbFracionado;
  QGroupBox* gbImpostos;
  QTabWidget* lgImpostos;
  QWidget *tsEntrada, *tsSaida;
  std::unique_ptr<painel_impostos::TLadoImpostos> Entrada;
  std::unique_ptr<painel_impostos::TLadoImpostos> Saida;
  QGroupBox* gbImagem;
  QLabel* Image;
  // "Adicionar Foto 3 x 4", "Remover Foto 3 x 4".
  QPushButton *BitBtn4, *BitBtn5;

  // The rules as loaded or posted by this form; none after a failed load.
  TImpostosDto* DtoEntrada() const { return Regras->Entrada.get(); }
  TImpostosDto* DtoSaida() const { return Regras->Saida.get(); }

  void FormCreate() override;
  void FormShow() override;
  void BtnOkClick() override;

  void cbTipoChange();
  void btnCfopPropertiesButtonClick();
  void btnPISClick();
  void btnCOFINSClick();
  void BitBtn4Click();
  void BitBtn5Click();
  // A picture put into the control: the chosen file stored as the group's picture.
  void ImagePropertiesAssignPicture(const TJPEGImage& imagem, const std::string& arquivo);
  void LimparImpostos();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string IdGrupo() const;
  void PreencherListasImpostos();
  void CarregarImpostos();
  void MostrarImagem(const TJPEGImage& imagem);

  std::unique_ptr<painel_impostos::TParRegras> Regras;
};
