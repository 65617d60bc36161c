#pragma once
// TNFeRadarDto / TNFeRadarBlo: the radar of the notes the distribution service reported as issued to the
// company, one row of nfe_radar each: the note's summary and the program's own status ("P" pending, "A"
// acknowledged by the daily check). Nothing here commits.
#include <string>

#include "persistence/blo.h"
#include "persistence/custom_field.h"
#include "persistence/dto.h"
#include "platform/db/query.h"

class TNFeRadarDto : public TDto {
 public:
  TNFeRadarDto();
  std::string GetTableName() const override { return "nfe_radar"; }

  TInt64Field* IdNFeRadar;
  TStringField* ChDFe;
  TStringField* CNPJCPF;
  TStringField* xNome;
  TStringField* IE;
  TDateTimeField* DhEmi;
  TIntegerField* TpNF;  // 0 entry, 1 exit
  TCurrencyField* vNF;
  TStringField* DigVal;
  TDateTimeField* DhRecbto;
  TStringField* nProt;
  TIntegerField* cSitDFe;  // 0 authorised, 1 denied, 2 cancelled, 3 closed
  TStringField* Situacao;
};

class TNFeRadarBlo : public TBLO<TNFeRadarDto> {
 public:
  // On the connection, with a fresh record as the current one (owned by the business object).
  explicit TNFeRadarBlo(db::TConnection& conector);
  ~TNFeRadarBlo() override;

  // The rows issued from midnight three months before today on (no order); only the pending ones when asked.
  TReturnObjLstDto<TNFeRadarDto> SelectPrazo(bool Pendente);
  // Each pending record of the list takes the status (when not empty) and is updated; the others are updated
  // only when their status changed. The list keeps its records; an exception stops the walk with its message.
  TReturnBoolean UpdateStatus(TObjLstDto<TNFeRadarDto>& Lst, const std::string& Status);
  // Value: some movement carries the key (its digits only); a failed query is an error, never "not entered".
  TReturnBoolean VerificarNota(const std::string& Chave);
  // The radar row of the key, nullptr when there is none; the caller owns it. A failed read raises.
  std::unique_ptr<TNFeRadarDto> PelaChave(const std::string& Chave);

 private:
  db::TQuery zqConsultaNota;
};
