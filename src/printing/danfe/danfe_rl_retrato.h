#pragma once
// TfrlDANFeRLRetrato: the portrait A4 DANFE. The bands are created here; their controls are placed when the
// report is prepared, because the box rows, the stub's form and place and the item columns follow the
// component's settings, and then filled from the note. The landscape layout reuses its box routines with its
// own geometry.
#include <memory>
#include <string>
#include <vector>

#include "printing/danfe/danfe_rl.h"

namespace nfe {

class TfrlDANFeRLRetrato : public TfrlDANFeRL {
 public:
  TfrlDANFeRLRetrato();

  // The item being printed (record number − 1).
  int FNumItem = 0;
  // The stub's receipt sentence as designed, "%s" standing for the emitter's name.
  std::string FRecebemoDe;

  // Control tags that select the font rules.
  enum TTagControle {
    tagOutro = 0,
    tagRecebemos = 1,
    tagEndereco = 3,
    tagNome = 4,
    tagCaption = 10,
    tagInfCompl = 20,
    tagTitulo = 30,
    tagValorPaisagem = 70,
    tagCampo = 703,
    tagPortal = 704,
    tagItem = 705
  };

  // The page's geometry: the portrait one here, the landscape one in its form.
  struct TGeometria {
    int Largura = 740;      // box width
    int LarguraLogo = 273;  // emitter box
    int LarguraIdentificacao = 152;
    int LarguraChave = 311;
    int LarguraInfCompl = 458;  // the additional-information memo
    int AlturaInfCompl = 120;
    // The boxes' left edge and the room of the rotated section titles at their left.
    int X0 = 0;
    int TituloLateral = 0;
    bool Paisagem = false;
  };

 protected:
  explicit TfrlDANFeRLRetrato(const TGeometria& AGeometria);

  // Preparation steps the landscape layout changes.
  // The item table's columns (FColunas).
  virtual void DefinirColunas();
  virtual void PreencherItem(const TDetCollectionItem& AItem);
  virtual void MontarCanhoto();
  virtual std::string TextoNumero() const;
  virtual std::string TextoSerie() const;
  virtual void PaginasSeguintes();

  // Builders shared with the landscape layout.
  report::TLabel& Rotulo(report::TControlOwner& ADono, const std::string& ANome, const std::string& ATexto, int ALeft,
                         int ATop, int AWidth, int AHeight, int ATag);
  report::TShape& Caixa(report::TControlOwner& ADono, const std::string& ANome, int ALeft, int ATop, int AWidth,
                        int AHeight);
  report::TShape& LinhaV(report::TControlOwner& ADono, const std::string& ANome, int ALeft, int ATop, int AHeight);
  report::TShape& LinhaH(report::TControlOwner& ADono, const std::string& ANome, int ALeft, int ATop, int AWidth);
  // A boxed cell: separator at ALeft (unless first), caption 1 pixel under the row top, value at the row's
  // bottom named AValor.
  report::TLabel& Celula(report::TControlOwner& ADono, const std::string& AValor, const std::string& ACaption,
                         int ALeft, int ARight, int ARowTop, bool APrimeira,
                         report::TAlignment AAlinhamento = report::TAlignment::Left);
  // A position of the portrait's 740-pixel box in this geometry's box.
  int X(int APosicao) const;
  // The top of a section's box: under its title in portrait, at the band's top beside the rotated title.
  int TopoCaixa() const;
  // The section title above the box, or rotated at its left as tall as the box less 3 pixels.
  report::TLabel& Secao(report::TControlOwner& ADono, const std::string& ANome, const std::string& ATexto,
                        int AAlturaCaixa);
  // The rotated title and its frame as tall as the box.
  void AjustarSecao(report::TBand& ABanda, const std::string& ANome, int AAlturaCaixa);
  void Valor(const std::string& ANome, const std::string& ATexto);
  report::TLabel& L(const std::string& ANome) const;
  report::TBand& B(const std::string& ANome) const;

  // X0 follows the stub's place in the landscape layout.
  TGeometria G;
  int H = 30;
  // The item row's height.
  int FAlturaItem = 12;
  // The columns' left edges, right edges and visibility of the item table.
  struct TColuna {
    std::string Nome;
    int Left = 0;
    int Width = 0;
    bool Visivel = true;
  };
  std::vector<TColuna> FColunas;
  const TColuna* Coluna(const std::string& ANome) const;
  bool FColunaDesconto = true;
  bool FExibeEAN = false;

 private:
  void Preparar();
  void MontarEmitente();
  void MontarDestinatario();
  void MontarLocal(const std::string& ABanda, const std::string& ATitulo, const std::string& APrefixo);
  void MontarFatura();
  void MontarDuplicatas();
  void MontarPagamentos();
  void MontarImposto();
  void MontarTransporte();
  void MontarAvisos();
  void MontarItens();
  void MontarCabecalhoItens();
  void MontarContinuacao();
  void MontarISSQN();
  void MontarDadosAdicionais();
  void MontarDivisao(report::TBand& ABanda);
  void MontarCanhotoPadrao(report::TBand& ABanda);
  void MontarCanhotoBarra(report::TBand& ABanda);

  void AplicarStatus();
  void PreencherIdentificacao();
  void PreencherEmitente();
  void PreencherDestinatario();
  void PreencherLocal(const TLocal& ALocal, const std::string& APrefixo, const std::string& ABanda);
  void PreencherFatura();
  void PreencherDuplicatas();
  void PreencherPagamentos();
  // The duplicates' or payments' box: rows of APorLinha entries, AAcrescimo pixels more for rows that wrap; the
  // column rules and the band follow.
  void DimensionarQuadro(report::TBand& ABanda, const std::string& AQuadro, int AEntradas, int APorLinha,
                         const std::string& ATituloCurto, const std::string& ATituloLongo, int AAcrescimo = 0);
  void PreencherImposto();
  void PreencherTransporte();
  void PreencherISSQN();
  void PreencherDadosAdicionais();
  void AplicarFontes();
  void AplicarFonte(report::TControl& AControle);
  void PosicionarMarcaDagua();

  bool FMontado = false;
  std::string FTextoDadosAdicionais;
  std::string FTextoContinuacao;
  int FTopoCabecalhoItens = 0;
};

// The portrait form, as the banded DANFE component creates it.
std::unique_ptr<TfrlDANFeRL> CriarDANFeRLRetrato();

}  // namespace nfe
