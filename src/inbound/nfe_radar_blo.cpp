/*
 * Binds the columns of a radar row to typed fields and runs the reads and status updates over
 * those rows. UpdateStatus makes the records of a caller's list current one after another, because
 * Update works on the current record. VerificarNota looks in movimentacao instead of the radar.
 * Both return a failure as the result's message, while PelaChave raises it.
 */
#include "inbound/nfe_radar_blo.h"

#include "base/text_routines.h"

TNFeRadarDto::TNFeRadarDto() {
  IdNFeRadar = AddField<TInt64Field>("IdNFeRadar", "idNFeRadar", "", TKeyField::AutoInc, 0);
  ChDFe = AddField<TStringField>("ChDFe", "chDFe", "", TKeyField::Normal, "", -1);
  CNPJCPF = AddField<TStringField>("CNPJCPF", "CNPJCPF", "", TKeyField::Normal, "", -1);
  xNome = AddField<TStringField>("xNome", "xNome", "", TKeyField::Normal, "", -1);
  IE = AddField<TStringField>("IE", "IE", "", TKeyField::Normal, "", -1);
  DhEmi = AddField<TDateTimeField>("DhEmi", "dhEmi", "", TKeyField::Normal, 0);
  TpNF = AddField<TIntegerField>("TpNF", "tpNF", "", TKeyField::Normal, 0);
  vNF = AddField<TCurrencyField>("vNF", "vNF", "", 2, Currency(0), TKeyField::Normal);
  DigVal = AddField<TStringField>("DigVal", "digVal", "", TKeyField::Normal, "", -1);
  DhRecbto = AddField<TDateTimeField>("DhRecbto", "dhRecbto", "", TKeyField::Normal, 0);
  nProt = AddField<TStringField>("nProt", "nProt", "", TKeyField::Normal, "", -1);
  cSitDFe = AddField<TIntegerField>("cSitDFe", "cSitDFe", "", TKeyField::Normal, 0);
  // A new record starts as pending, the value SelectPrazo filters on and UpdateStatus looks for.
  Situacao = AddField<TStringField>("Situacao", "situacao", "", TKeyField::Normal, "P", -1);
}

TNFeRadarBlo::TNFeRadarBlo(db::TConnection& conector)
    : TBLO<TNFeRadarDto>(conector),
      zqConsultaNota(conector, "SELECT COUNT(*) AS qtde\nFROM movimentacao\nWHERE chaveNFe= :chaveNFe") {
  SetDto(new TNFeRadarDto);
}

TNFeRadarBlo::~TNFeRadarBlo() { FreeAndNilRegister(); }

TReturnObjLstDto<TNFeRadarDto> TNFeRadarBlo::SelectPrazo(bool Pendente) {
  std::vector<std::string> linhas = GetDefaultSelect();
  linhas.push_back("WHERE");
  // Run on 15 May, this keeps notes issued from 15 February 00:00 on; a row with a null dhEmi
  // fails the test and is left out.
  linhas.push_back("  (dhEmi >= DATE_ADD(CURDATE(), INTERVAL - 3 MONTH))");
  TSqlParams parametros;
  if (Pendente) {
    linhas.push_back("  AND (situacao = :situacao)");
    parametros.push_back({"situacao", Variant("P")});
  }
  return GetList(linhas, parametros);
}

TReturnBoolean TNFeRadarBlo::UpdateStatus(TObjLstDto<TNFeRadarDto>& Lst, const std::string& Status) {
  TReturnBoolean r;
  r.Clear();
  // The object's own record is put aside here and set back after the catch, so a failure midway
  // does not leave a record of the caller's list as the current one.
  TNFeRadarDto* proprio = Registro();
  try {
    for (int i = 0; i < Lst.Count(); ++i) {
      TNFeRadarDto* registro = Lst.Items(i);
      SetDto(registro);
      if (registro->Situacao->Value() == "P") {
        // With an empty Status the pending record is still updated, its P unchanged.
        if (!Status.empty()) registro->Situacao->SetValue(Status);
        Update();
      } else if (registro->Situacao->Value() != registro->Situacao->RecordedValue()) {
        Update();
      }
    }
    r.HasError = false;
    r.Value = true;
  } catch (const std::exception& e) {
    r.Mensage = e.what();
  }
  SetDto(proprio);
  return r;
}

TReturnBoolean TNFeRadarBlo::VerificarNota(const std::string& Chave) {
  TReturnBoolean r;
  r.Clear();
  try {
    // The query object is reused, and a failure after Open skips the Close below, so it is closed
    // before the new key is bound.
    zqConsultaNota.Close();
    zqConsultaNota.ParamByName("chaveNFe") = Variant(SomenteNumeros(Chave));
    zqConsultaNota.Open();
    r.Value = !zqConsultaNota.Eof() && zqConsultaNota.Field(0).AsInt64() > 0;
    zqConsultaNota.Close();
    r.HasError = false;
  } catch (const std::exception& e) {
    r.Mensage = e.what();
  }
  return r;
}

std::unique_ptr<TNFeRadarDto> TNFeRadarBlo::PelaChave(const std::string& Chave) {
  // The key is matched as given, whereas VerificarNota reduces it to digits first.
  TReturnObjLstDto<TNFeRadarDto> lista = SelectBy("chDFe", Variant(Chave));
  if (lista.HasError) throw std::runtime_error(lista.Mensage);
  std::unique_ptr<TObjLstDto<TNFeRadarDto>> linhas = lista.Take();
  if (!linhas || linhas->Count() == 0) return nullptr;
  // Extract takes the record out of the list, which is destroyed on return, so the caller's
  // pointer stays valid.
  return std::unique_ptr<TNFeRadarDto>(linhas->Extract(0));
}
