/*
 * Decides whether a product may be saved, which tax rates its situation codes lock, and how a
 * stored product becomes a new row. VerificarProduto works on plain values and leaves lookups to
 * the callbacks in TConsultasProduto; ContarCest, once bound to a connection, can serve as one of
 * them. TAliquotasProduto keeps state between calls: a code change rewrites the locks of its own
 * tax and side, and AliquotasZeradas reads what the latest changes left. DuplicarProduto stands
 * apart and talks to the database directly.
 */
#include "registry/produtos_regras.h"

#include <memory>

#include "base/text_routines.h"
#include "entities/blo_produtos.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"

namespace produtos_regras {

namespace {

bool Vazio(const std::string& texto) { return Trim(texto).empty(); }

// The code as the rules read it: "00" is 0, "101" is 101; -1 when it is no number.
int CodigoNumerico(const std::string& codigo) {
  const std::string t = Trim(codigo);
  // Four digits at most keeps stoi within int range, and the digit test rejects signs and inner
  // blanks, so stoi cannot throw here. Zero is a real code, which is why failure is -1.
  if (t.empty() || t.size() > 4 || t.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(t);
}

// The rate editors of one side and the CSTValido kind that rules each.
struct TEditorIcms {
  const char* Campo;
  // Passed to CSTValido unchanged; a rate is editable when that call accepts the code for this
  // kind.
  int Tipo;
};
constexpr TEditorIcms kIcmsEntrada[] = {
    {"pRedICMSEnt", 0}, {"pICMSEnt", 2}, {"pRedICMSSTEnt", 4}, {"pAgrICMSSTEnt", 5}, {"pICMSSTEnt", 7}};
// Must keep the same length as kIcmsEntrada: IcmsAlterado picks one of the two arrays with a
// conditional, and arrays of different sizes would decay to pointers that a range-for cannot walk.
constexpr TEditorIcms kIcmsSaida[] = {
    {"pRedICMS", 0}, {"pICMS", 2}, {"pRedICMSST", 4}, {"pAgrICMSST", 5}, {"pICMSST", 7}};

}  // namespace

std::vector<std::string> PrefixosNcm(const std::string& ncm) {
  std::vector<std::string> prefixos;
  const std::string n = Trim(ncm);
  if (n.empty()) return prefixos;
  prefixos.push_back(n);
  // The strict comparison below avoids repeating the full value: "2203" gives "2203", "220", "22".
  // Eight digits give seven entries, the most this can return, and stopping at 2 keeps the
  // unsigned counter from wrapping.
  for (size_t tamanho = 7; tamanho >= 2; --tamanho)
    if (n.size() > tamanho) prefixos.push_back(n.substr(0, tamanho));
  return prefixos;
}

TContagemCest ContarCest(db::TConnection& conexao, const std::string& ncm) {
  // The statement has seven markers, so a short NCM is padded with its own full value; a repeated
  // value in IN matches no extra rows. An empty NCM binds seven empty strings.
  std::vector<std::string> prefixos = PrefixosNcm(ncm);
  while (prefixos.size() < 7) prefixos.push_back(prefixos.empty() ? std::string() : prefixos.front());
  // SUM adds 1 for each matching row, and COALESCE turns its NULL on an empty table into 0.
  db::TQuery q(conexao,
               "SELECT COUNT(*), COALESCE(SUM(codNcm IN (:n8, :n7, :n6, :n5, :n4, :n3, :n2)), 0) FROM cest");
  const char* nomes[] = {"n8", "n7", "n6", "n5", "n4", "n3", "n2"};
  for (size_t i = 0; i < 7; ++i) q.ParamByName(nomes[i]) = Variant(prefixos[i]);
  q.Open();
  return {q.Field(0).AsInt64(), q.Field(1).AsInt64()};
}

// An exact match: a lower-case or padded letter counts as goods.
bool Servico(const std::string& tipo) { return tipo == "S"; }
bool Combustivel(const std::string& tipo) { return tipo == "C" || tipo == "G"; }

bool SomaCombustivelValida(Currency glp, Currency gnn, Currency gni) {
  // Shares of 60, 30 and 10 pass and so do three zeros, but 60 and 30 alone give 90 and fail.
  const Currency soma = glp + gnn + gni;
  return soma == Currency(0) || soma == Currency(100);
}

std::string CodigoIcmsDoCampo(const std::string& cstICMS, int crt) {
  if (crt != 3) return cstICMS;
  // "060" gives "60". A value too short to hold an origin and a code gives an empty string, which
  // ExigeCest matches to nothing.
  return cstICMS.size() >= 3 ? cstICMS.substr(1, 2) : std::string();
}

bool ExigeCest(const std::string& cstICMS, int crt) {
  const std::string codigo = CodigoIcmsDoCampo(cstICMS, crt);
  static const char* const kCst[] = {"10", "30", "60", "70", "90"};
  static const char* const kCsosn[] = {"201", "202", "203", "500", "900"};
  // The regime picks the list, so the two code families never mix: "010" under CRT 3 becomes "10"
  // and needs a CEST, while "102" under CRT 1 does not.
  if (crt == 3) {
    for (const char* c : kCst)
      if (codigo == c) return true;
    return false;
  }
  for (const char* c : kCsosn)
    if (codigo == c) return true;
  return false;
}

std::string ComporCstIcms(const std::string& origem, const std::string& codigo, int crt) {
  // CodigoIcmsDoCampo undoes this under CRT 3 as long as the origin is one character and the code
  // two: "0" and "60" make "060".
  return crt == 3 ? origem + codigo : codigo;
}

std::optional<TFalhaProduto> VerificarProduto(const TProdutoVerificado& p, const TAmbienteProduto& ambiente,
                                              const TConsultasProduto& consultas) {
  auto falha = [](int n, const char* texto, TAba aba, TFoco foco) {
    return std::optional<TFalhaProduto>(TFalhaProduto{n, texto, aba, foco});
  };
  const bool produto = !Servico(p.Tipo);
  if (Vazio(p.Nome)) return falha(1, "Informe o nome do produto.", TAba::Geral, TFoco::Nome);
  // A blank bar code is accepted without a lookup, and an unset callback skips the check.
  if (!Vazio(p.CodBarras) && consultas.CodigoBarrasExiste && consultas.CodigoBarrasExiste(p.CodBarras))
    return falha(2, "Código de barras já cadastrado.", TAba::Nenhuma, TFoco::Nenhum);
  if (Vazio(p.Grupo)) return falha(3, "Selecione um Grupo de Produtos.", TAba::Geral, TFoco::Grupo);
  if (produto && Vazio(p.Ncm)) return falha(4, "Selecione um NCM.", TAba::Geral, TFoco::Ncm);
  if (Combustivel(p.Tipo) && !SomaCombustivelValida(p.Glp, p.Gnn, p.Gni))
    return falha(5, "A soma dos campos pGLP + pGNn + pGNi deve ser igual a 100 %", TAba::Nenhuma, TFoco::Glp);
  if (produto && ExigeCest(p.CstICMS, ambiente.CRT)) {
    // Here an unset callback is not a skip: the counts stay 0 and failure 6 follows, so callers
    // must bind ContarCest for goods whose ICMS code needs a CEST.
    const TContagemCest cest = consultas.ContarCest ? consultas.ContarCest(p.Ncm) : TContagemCest{};
    if (cest.Total == 0)
      return falha(6, "A tabela de CEST está vazia, contate o suporte técnico.", TAba::Nenhuma, TFoco::Nenhum);
    // A filled table with no row for this NCM lets the CEST stay blank.
    if (cest.Aplicaveis > 0 && Vazio(p.Cest)) return falha(7, "Informe o código CEST", TAba::Geral, TFoco::Cest);
  }
  if (ambiente.ObrigadoSPEDA && p.ValCompra <= Currency(0))
    return falha(8, "O valor de compra deve ser MAIOR que zero.", TAba::Geral, TFoco::ValCompra);
  if (p.ValVenda <= Currency(0))
    return falha(9, "O valor de venda deve ser MAIOR que zero.", TAba::Geral, TFoco::ValVenda);
  if (p.ValVenda < p.ValAquisicao)
    return falha(10, "O valor de venda deve ser MAIOR que o valor da aquisição.", TAba::Geral, TFoco::ValVenda);
  if (Vazio(p.Un)) return falha(11, "Selecione uma unidade.", TAba::Geral, TFoco::Unidade);
  // Services are done here; the CFOP and situation code checks below concern goods.
  if (!produto) return std::nullopt;
  if ((ambiente.NFCeAtivado || ambiente.SatEmUso) && Vazio(p.CodCfop))
    return falha(12, "Informe o CFOP para NFC-e/CF-e", TAba::ImpSaida, TFoco::Cfop);
  if (!ambiente.ObrigadoSPEDA) return std::nullopt;
  // The entries hold references into p, so nothing is copied. Their order fixes the failure
  // numbers 13 to 18: a blank CstCOFINSEnt is the third entry and reports 15.
  const struct {
    const std::string& valor;
    const char* texto;
    TAba aba;
    TFoco foco;
  } situacoes[] = {
      {p.CstICMSEnt, "Informe o CST do ICMS de entrada.", TAba::ImpEntrada, TFoco::IcmsEntrada},
      {p.CstPISEnt, "Informe o CST do PIS de entrada.", TAba::ImpEntrada, TFoco::PisEntrada},
      {p.CstCOFINSEnt, "Informe o CST do COFINS de entrada.", TAba::ImpEntrada, TFoco::CofinsEntrada},
      {p.CstICMS, "Informe o CST do ICMS de venda.", TAba::ImpSaida, TFoco::IcmsSaida},
      {p.CstPIS, "Informe o CST do PIS de venda.", TAba::ImpSaida, TFoco::PisSaida},
      {p.CstCOFINS, "Informe o CST do COFINS de venda.", TAba::ImpSaida, TFoco::CofinsSaida},
  };
  int n = 13;
  for (const auto& s : situacoes) {
    if (Vazio(s.valor)) return falha(n, s.texto, s.aba, s.foco);
    ++n;
  }
  return std::nullopt;
}

void TAliquotasProduto::IcmsAlterado(char lado, const std::string& codigo) {
  const int valor = CodigoNumerico(codigo);
  // Text that is no code leaves the label and all five locks as the previous code set them.
  if (valor < 0) return;
  const char* operacao = lado == 'E' ? "E" : "S";
  std::string& rotulo = lado == 'E' ? fRotuloEnt : fRotuloSai;
  rotulo = valor == 101 || valor == 201 || valor == 900 ? "% ICMS SN" : "% ICMS";
  // Rewrites the five locks of this side together, so none survives from an earlier code.
  for (const TEditorIcms& e : lado == 'E' ? kIcmsEntrada : kIcmsSaida)
    fSomenteLeitura[e.Campo] = !CSTValido(valor, e.Tipo, operacao, false);
}

void TAliquotasProduto::IpiAlterado(char lado, const std::string& codigo) {
  const int valor = CodigoNumerico(codigo);
  if (valor < 0) return;
  fSomenteLeitura[lado == 'E' ? "pIPIEnt" : "pIPI"] = !CSTValido(valor, 19, lado == 'E' ? "E" : "S", false);
}

// Shared by PIS and COFINS; natureza is the caller's own flag, fNatPis or fNatCofins, and is
// written on the exit side alone.
void TAliquotasProduto::PisCofins(char lado, const std::string& codigo, const char* campo, bool& natureza) {
  const int valor = CodigoNumerico(codigo);
  // The key follows the column names: "pPIS" becomes "pPISEnt" on the entry side.
  const std::string nome = std::string(campo) + (lado == 'E' ? "Ent" : "");
  if (valor < 0) {
    if (lado == 'E') return;
    fSomenteLeitura[nome] = true;
    natureza = false;
    return;
  }
  fSomenteLeitura[nome] = !CSTValido(valor, 21, lado == 'E' ? "E" : "S", false);
  if (lado != 'E') natureza = CSTValido(valor, 24, "S", false);
}

void TAliquotasProduto::PisAlterado(char lado, const std::string& codigo) { PisCofins(lado, codigo, "pPIS", fNatPis); }

void TAliquotasProduto::CofinsAlterado(char lado, const std::string& codigo) {
  PisCofins(lado, codigo, "pCOFINS", fNatCofins);
}

bool TAliquotasProduto::SomenteLeitura(const std::string& campo) const {
  // Uses find because operator[] would insert the missing field and cannot be called on a const
  // map.
  auto it = fSomenteLeitura.find(campo);
  return it != fSomenteLeitura.end() && it->second;
}

std::vector<std::string> TAliquotasProduto::AliquotasZeradas() const {
  std::vector<std::string> zeradas;
  // Of the entry rates this list holds just pIPIEnt; a locked pICMSEnt, for example, is not
  // returned. The result keeps this order.
  for (const char* campo :
       {"pRedICMS", "pICMS", "pRedICMSST", "pAgrICMSST", "pICMSST", "pPIS", "pCOFINS", "pIPI", "pIPIEnt"})
    if (SomenteLeitura(campo)) zeradas.push_back(campo);
  return zeradas;
}

bool TeclaCodigoBarras(char32_t c) {
  // The gaps are deliberate limits: 34 is the double quote and 48 to 57 are the digits, which
  // pass, while the hyphen (45) and slash (47) fall inside a range and are dropped.
  if (c == 33 || (c >= 35 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 95)) return false;
  if (c == 123 || c == 125 || c == 126 || c == 168 || c == 170 || c == 180 || c == 186) return false;
  return true;
}

TReturnInt64 DuplicarProduto(db::TConnection& conexao, int64_t idProduto, TDateTime hoje) {
  TReturnInt64 result;
  result.Clear();
  blo_produtos::TProdutosBlo blo(conexao);
  TReturnObjLstDto<TProdutosDto> lidos = blo.SelectBy("produtos.idProduto", Variant(idProduto));
  // Ownership is taken before the error test so that every return below frees the list.
  std::unique_ptr<TObjLstDto<TProdutosDto>> lista(lidos.Take());
  if (lidos.HasError) {
    result.Mensage = lidos.Mensage;
    return result;
  }
  TProdutosDto* dto = lista ? lista->First() : nullptr;
  if (!dto) {
    result.Mensage = "Erro ao recuperar produto.";
    return result;
  }
  // A copied bar code would collide with the source product in the duplicate check of
  // VerificarProduto.
  dto->CodBarras->SetValue(std::string());
  dto->DtCadastro->SetValue(hoje);
  dto->DtAtualizacao->SetValue(hoje);
  dto->IdProduto->SetValue(int64_t{0});
  dto->SetState(TState::Insert);
  blo.SetDto(dto);
  TReturnBoolean gravado = blo.Insert();
  if (gravado.HasError) {
    result.Mensage = gravado.Mensage;
    return result;
  }
  // Read from the same DTO after Insert; before it, the key is still the 0 set above.
  result.Value = dto->IdProduto->Value();
  result.HasError = false;
  return result;
}

}  // namespace produtos_regras
