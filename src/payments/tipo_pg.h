#pragma once
// The payment types of table tipo_pg: each with its fiscal payment code (tPag) of the NFC-e and CF-e layouts.
// The DTO maps the code, the description, the instalment flag and tPag; the PIX columns are the record form's.
#include <string>
#include <string_view>
#include <vector>

#include "entities/tipo_nfce.h"
#include "persistence/blo.h"
#include "persistence/custom_field.h"
#include "persistence/dto.h"
#include "persistence/obj_lst_dto.h"

class TTipoPgDto : public TDto {
 public:
  TTipoPgDto();
  std::string GetTableName() const override { return "tipo_pg"; }

  // The key of generated updates and deletes; the unique index makes it name one row.
  TStringField* CodTipoPg;
  TStringField* Descricao;
  TBooleanField* Parcelado;
  TEnumField<TTipoNFCe>* TPag;
};

class TListaTipoPg : public TObjLstDto<TTipoPgDto> {
 public:
  using TObjLstDto<TTipoPgDto>::TObjLstDto;
  using TObjLstDto<TTipoPgDto>::Find;
  // The first type whose code equals aCodigo exactly ("1" is not "01"); none otherwise. The list keeps it.
  TTipoPgDto* Find(const std::string& aCodigo) const;
};

// Owns the record it creates.
class TTipoPgBlo : public TBLO<TTipoPgDto> {
 public:
  explicit TTipoPgBlo(db::TConnection& aConector);
  // On the program's one connection.
  TTipoPgBlo();
  ~TTipoPgBlo() override;

  // The types carrying that fiscal code.
  TReturnObjLstDto<TTipoPgDto> SelecionarPorTipoNFCe(TTipoNFCe aTipo);
  // One type per named fiscal code in use (the one with the lowest code), by fiscal code; none for 0.
  TReturnObjLstDto<TTipoPgDto> SelectDistinctTipoNFCe();
  // Whether another row holds the code: any row for a new one (idTipoPg below 1), else a row of another id.
  bool CodigoEmUso(const std::string& aCodigo, int32_t aIdTipoPg);
};

// A PIX key as stored for its kind: "C" without ".", "-" and "/"; "T" without "." and "-" behind "+55", or,
// when it already holds "+55", without ".", "-", "(" and ")"; any other kind as typed.
std::string NormalizarChavePix(const std::string& aTpChave, const std::string& aChave);

// The record form's texts of the fiscal codes, "[01] Dinheiro" to "[99] Outros", in code order.
const std::vector<std::string>& TextosTipoNFCe();
