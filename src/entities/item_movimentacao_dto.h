#pragma once
// One item of a movement of the older layer (one row of itens), with its quantities per grade variant.
#include <cstdint>
#include <memory>
#include <string>

#include "entities/grade_dto.h"
#include "entities/lista_objetos.h"
#include "persistence/obj_lst_dto.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

// The item's plain values, copied as a whole by Clone and reset as a whole by Clear.
struct TItemMovimentacaoValores {
  int64_t IdMovimentacaoItem = 0;
  Currency BcCofins, BcIcms, BcIcmsSt, BcIpi, BcPis;
  std::string Cancelado = "N";  // "S" when cancelled
  std::string CodCfop, CstCofins, CstIcms, CstIpi, CstPis;
  int IdEstoque = 0;
  int IdItem = 0;  // item number within the movement
  int64_t IdMovimentacao = 0;
  int64_t IdProduto = 0;
  std::string InfAdicionais;
  TDateTime MedDFab = 0, MedDVal = 0;
  std::string MedNLote;
  Currency MedQLote, MedVPmc;
  std::string Nome;  // read from produtos, never written to itens
  int Orig = 0;
  Currency PAgrIcmsSt, PCofins, PesoBruto, PesoLiquido, PIcms, PIcmsSt, PIpi, PPis, PRedicms, PRedicmsSt, Qtde,
      QtdedeVolvida, Subtotal;
  std::string Tipo;  // the product group's type code; "C" (fuel) truncates
  std::string Un;    // read from produtos, never written
  Currency ValAcrescimo, ValDesconto, ValFrete, ValOutrasDespesas, ValSeguro, ValUn, VCofins;
  std::string VeicChassi;
  int VeicTpOperacao = 0, VeicAnoFabricacao = 0, VeicAnoModelo = 0, VeicCilindrada = 0;
  Currency VeicCmt;
  int VeicCodMarcaModelo = 0;
  std::string VeicCodCor;
  int VeicCorDenatran = 0;
  std::string VeicDesccor;
  Currency VeicDistEntreEixos;
  int VeicEspecieVeiculo = 0, VeicLotacao = 0;
  std::string VeicNumMotor, VeicNumSerie;
  int VeicPotencia = 0;
  std::string VeicTpPintura;
  int VeicTpVeiculo = 0, VeicTpCombustivel = 0;
  Currency VIcms, VIcmsSt, VIpi, VPis;
  int nAdicao = 0, nSeqAdic = 0;
  std::string cFabricante;
  Currency PFCPUFDest, PICMSUFDest;
  Currency bcII, vDespAdu, vII, vIOF;
  std::string Comb_CODIF, Comb_cProdANP;
};

class TItemMovimentacaoDto : public TItemMovimentacaoValores {
 public:
  TItemMovimentacaoDto();
  ~TItemMovimentacaoDto();
  TItemMovimentacaoDto(const TItemMovimentacaoDto&) = delete;
  TItemMovimentacaoDto& operator=(const TItemMovimentacaoDto&) = delete;

  // The item's quantities per grade variant, owned.
  TObjLstDto<TItensGradeDto>* ItensGrade() const { return fItensGrade.get(); }

  // Back to the defaults; the grade entries are freed.
  void Clear();
  // Every value copied; the clone's grade list is new and empty.
  std::unique_ptr<TItemMovimentacaoDto> Clone() const;
  // Quantity times unit value, truncated to cents for fuel ("C" in any case) and rounded otherwise, less the
  // discount plus the surcharge, rounded to cents. Freight, insurance and other expenses stay out.
  Currency GetTotal() const;

 private:
  std::unique_ptr<TObjLstDto<TItensGradeDto>> fItensGrade;
};

class TListaItemMovimentacao : public TListaObjetos<TItemMovimentacaoDto> {
 public:
  // The first item, in list order, with that item number; none when no item has it.
  TItemMovimentacaoDto* Find(int64_t idItem) const;
};
