/*
 * Turns the summary records of block C into lines of fields separated by bars. A parent computes
 * its totals from its children each time it is asked, so children can be added in any order before
 * GetRegistros, which returns the parent's line followed by theirs. Most values are stored as
 * given; TC850 instead checks them in its setters and reports problems to the writer's error list,
 * which is why its situation code has to be set first.
 */
#include "sped/registros_c.h"

#include "base/empresa.h"
#include "base/text_routines.h"

namespace efd {

namespace {

// "60" becomes "060".
std::string Completar3(const std::string& valor) { return CompletarEsquerda(valor, "0", 3); }

// The value's plain text with a comma: as many decimals as it needs, none when whole.
std::string TextoSimples(Currency valor) {
  std::string s = valor.ToString();
  for (char& c : s)
    if (c == '.') c = ',';
  // The closing bar is added here because this text does not pass through GetStrEFD, which ends
  // the other fields.
  return s + "|";
}

}  // namespace

std::string TC321::GetRegistro() const {
  return "|C321|" + GetStrEFD(CodItem) + GetStrEFD(Qtd, 3) + GetStrEFD(Unid) + GetStrEFD(VlItem, 2) +
         GetStrEFD(VlDesc, 2) + GetStrEFD(VlBcIcms, 2) + GetStrEFD(VlIcms, 2) + GetStrEFD(VlPis, 2) +
         GetStrEFD(VlCofins, 2);
}

void TC320::Clear() {
  fCstIcms.clear();
  CstArmazenado.clear();
  Cfop.clear();
  CodObs.clear();
  AliqIcms = VlOpr = VlRedBc = Currency();
  LstC321.clear();
}

void TC320::SetCstIcms(const std::string& valor) { fCstIcms = Completar3(valor); }

// Summed from the C321 children, so a group without items gives zero; VlOpr, by contrast, is
// whatever the caller stored.
Currency TC320::VlBcIcms() const {
  Currency s;
  for (const auto& c : LstC321) s += c->VlBcIcms;
  return s;
}

Currency TC320::VlIcms() const {
  Currency s;
  for (const auto& c : LstC321) s += c->VlIcms;
  return s;
}

Currency TC320::GetTotalItens() const {
  Currency s;
  for (const auto& c : LstC321) s += c->VlItem;
  return s;
}

TLinhas TC320::GetRegistros() const {
  // The ICMS base alone goes through TextoSimples: a base of 100 is written "100", while the other
  // amounts are formatted with two decimals.
  TLinhas linhas{"|C320|" + GetStrEFD(fCstIcms) + GetStrEFD(Cfop) + GetStrEFD(AliqIcms, 2) + GetStrEFD(VlOpr, 2) +
                 TextoSimples(VlBcIcms()) + GetStrEFD(VlIcms(), 2) + GetStrEFD(VlRedBc, 2) + GetStrEFD(CodObs)};
  for (const auto& c : LstC321) linhas.push_back(c->GetRegistro());
  return linhas;
}

void TC300::Clear() {
  fCodMod = "02";
  Ser.clear();
  Sub.clear();
  CodCta.clear();
  NumDocIni = NumDocFin = 0;
  DtDoc = 0;
  VlPis = VlCofins = Currency();
  LstC310.clear();
  LstC320.clear();
}

// Adds the items' VlItem without taking off VlDesc: groups with items of 10 and 5, and of 7, give
// 22.
Currency TC300::VlDoc() const {
  Currency s;
  for (const auto& c : LstC320) s += c->GetTotalItens();
  return s;
}

TLinhas TC300::GetRegistros() const {
  TLinhas linhas{"|C300|" + GetStrEFD(fCodMod) + GetStrEFD(Ser) + GetStrEFD(Sub) + GetStrEFD(NumDocIni) +
                 GetStrEFD(NumDocFin) + GetStrEFD(DtDoc, "ddmmyyyy") + GetStrEFD(VlDoc(), 2) + GetStrEFD(VlPis, 2) +
                 GetStrEFD(VlCofins, 2) + GetStrEFD(CodCta)};
  for (const auto& c : LstC310) linhas.push_back(c->GetRegistro());
  // Each C320 is followed at once by its own C321 lines, before the next group starts; the line
  // order is what ties items to their group.
  for (const auto& c : LstC320) {
    TLinhas filhas = c->GetRegistros();
    linhas.insert(linhas.end(), filhas.begin(), filhas.end());
  }
  return linhas;
}

void TC850::SetCstIcms(const std::string& valor) { fCstIcms = Completar3(valor); }

void TC850::SetCfop(const std::string& valor) {
  // Only the length is tested. A wrong code is recorded as an error but still stored, so the run
  // can go on and gather further problems.
  if (valor.size() != 4) fErros.AddErro("C850", std::to_string(fIdMovimentacao), "Inform os CFOPs.");
  fCfop = valor;
}

Currency TC850::Conferir(Currency valor, const std::string& problema) {
  // Outside regime 3 the value is stored unchecked.
  if (DadosEmpresa.CRT != 3) return valor;
  // The last two characters decide, so "060" is judged as "60". The length test avoids an
  // underflow in substr when the code was not set; an empty code matches no case below and the
  // value passes as it is.
  const std::string cst = fCstIcms.size() >= 2 ? fCstIcms.substr(fCstIcms.size() - 2) : fCstIcms;
  // Whatever was given is replaced by zero: a rate of 18 under "060" is stored as 0.
  if (cst == "40" || cst == "41" || cst == "50" || cst == "60") return Currency();
  // The rate, the base and the tax each come through here, so one group under "000" can add up to
  // three errors.
  if (cst == "00" && valor == Currency())
    fErros.AddErro("C850", std::to_string(fIdMovimentacao),
                   "Na movimentação exite um item com CST ICMS " + fCstIcms + problema);
  return valor;
}

std::string TC850::GetRegistro() const {
  return "|C850|" + GetStrEFD(fCstIcms) + GetStrEFD(fCfop) + GetStrEFD(fAliqIcms, 2) + GetStrEFD(VlOpr, 2) +
         GetStrEFD(fVlBcIcms, 2) + GetStrEFD(fVlIcms, 2) + GetStrEFD(CodObs);
}

// The movement's id is kept, since it is set only at creation.
void TC800::Clear() {
  fCodMod = "59";
  CodSit = NumCfe = NrSat = 0;
  DtDoc = 0;
  VlPis = VlCofins = VlDesc = VlMerc = VlOutDa = VlPisSt = VlCofinsSt = Currency();
  CnpjCpf.clear();
  ChvCfe.clear();
  LstC850.clear();
}

Currency TC800::VlCfe() const {
  Currency s;
  for (const auto& c : LstC850) s += c->VlOpr;
  return s;
}

// Sums what the C850 setters stored, so groups whose tax Conferir turned to zero add nothing.
Currency TC800::VlIcms() const {
  Currency s;
  for (const auto& c : LstC850) s += c->VlIcms();
  return s;
}

TLinhas TC800::GetRegistros() const {
  // True only for situation 0. It is passed to the date, the amounts and CnpjCpf; the model,
  // situation, number, serial and key are written without it.
  const bool e = CodSit == 0;
  TLinhas linhas{"|C800|" + GetStrEFD(fCodMod) + GetStrEFD(CompletarEsquerda(std::to_string(CodSit), "0", 2)) +
                 GetStrEFD(NumCfe) + GetStrEFD(DtDoc, "ddmmyyyy", e) + GetStrEFD(VlCfe(), 2, e) +
                 GetStrEFD(VlPis, 2, e) + GetStrEFD(VlCofins, 2, e) + GetStrEFD(CnpjCpf, e) +
                 GetStrEFD(CompletarEsquerda(std::to_string(NrSat), "0", 9)) + GetStrEFD(SomenteNumeros(ChvCfe)) +
                 GetStrEFD(VlDesc, 2, e) + GetStrEFD(VlMerc, 2, e) + GetStrEFD(VlOutDa, 2, e) +
                 GetStrEFD(VlIcms(), 2, e) + GetStrEFD(VlPisSt, 2, e) + GetStrEFD(VlCofinsSt, 2, e)};
  // Situations 2 and 3 give the C800 line alone, even when groups were added to the list.
  if (CodSit != 2 && CodSit != 3)
    for (const auto& c : LstC850) linhas.push_back(c->GetRegistro());
  return linhas;
}

void TC890::SetCstIcms(const std::string& valor) { fCstIcms = Completar3(valor); }

std::string TC890::GetRegistro() const {
  return "|C890|" + GetStrEFD(fCstIcms) + GetStrEFD(Cfop) + GetStrEFD(AliqIcms, 2) + GetStrEFD(VlOpr, 2) +
         GetStrEFD(VlBcIcms, 2) + GetStrEFD(VlIcms, 2) + GetStrEFD(CodObs);
}

void TC860::Clear() {
  fCodMod = "59";
  NrSat = DocIni = DocFim = 0;
  DtDoc = 0;
  LstC890.clear();
}

TLinhas TC860::GetRegistros() const {
  // The serial goes out as a plain number here, while C800 pads it with zeros to nine digits.
  TLinhas linhas{"|C860|" + GetStrEFD(fCodMod) + GetStrEFD(NrSat) + GetStrEFD(DtDoc, "ddmmyyyy") + GetStrEFD(DocIni) +
                 GetStrEFD(DocFim)};
  for (const auto& c : LstC890) linhas.push_back(c->GetRegistro());
  return linhas;
}

int32_t NumeroDeSerie(const std::string& serie) {
  const std::string digitos = SomenteNumeros(serie);
  // stoll would throw on an empty text. Nine digits at most also keep the result within int32_t:
  // "000123456789" is cut to 123456789.
  if (digitos.empty()) return 0;
  // A serial longer than the field's nine digits keeps its last ones.
  return static_cast<int32_t>(std::stoll(digitos.size() > 9 ? digitos.substr(digitos.size() - 9) : digitos));
}

}  // namespace efd
