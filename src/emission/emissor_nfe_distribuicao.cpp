// The emitter's distribution by NSU and download by key, through the shared NF-e component whatever the
// back-end.
#include <charconv>
#include <memory>

#include "base/empresa.h"
#include "emission/emissor_nfe.h"
#include "entities/valida_chave_nfe.h"
#include "nfe/sefaz/nfe_consulta.h"
#include "nfe/sefaz/nfe_distribuicao.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

constexpr int kMaximoConsultas = 50;
constexpr int kPausaConsultasMs = 2000;

// An NSU text of the answer as a number; the default when it is empty or not all digits.
int64_t NumeroNSU(const std::string& texto, int64_t padrao) {
  const std::string t = Trim(texto);
  int64_t valor = 0;
  const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), valor);
  if (t.empty() || t[0] == '-' || t[0] == '+' || erro != std::errc() || fim != t.data() + t.size()) return padrao;
  return valor;
}

// One call of the distribution; false with the service's message (or the failure's) in the result.
template <class R, class F>
bool ConsultarDistribuicao(TDAZoNFe& nfe, R& r, F&& chamada) {
  try {
    chamada();
    return true;
  } catch (const EDAZoDFeException& e) {
    const std::string& msg = nfe.WebServices().DistribuicaoDFe().Msg();
    r.Mensage = msg.empty() ? std::string(e.what()) : msg;
    return false;
  }
}

}  // namespace

bool TEmissorNFe::ChaveNaoListada(const std::vector<TresDFe>& lista, const std::string& chave) {
  if (chave.size() != 44) return false;
  for (const TresDFe& resumo : lista)
    if (resumo.chDFe == chave) return false;
  return true;
}

TReturnList<TresDFe> TEmissorNFe::GetNFeDistribuicao(int64_t& UltNSU) {
  TReturnList<TresDFe> r;
  r.Clear();
  auto resultado = std::make_unique<std::vector<TresDFe>>();
  std::vector<TresDFe> trabalho;
  TDAZoNFe& nfe = GetDAZoNFe();
  const TRetDistDFeInt* resposta = nullptr;
  const int cUFAutor = nfe.Configuracoes().WebServices().UFCodigo();
  auto consultar = [&](int64_t desde) {
    const bool ok = ConsultarDistribuicao(nfe, r, [&] {
      nfe.DistribuicaoDFe(cUFAutor, DadosEmpresa.CNPJ, std::to_string(desde), "", "");
    });
    resposta = &nfe.WebServices().DistribuicaoDFe().retDistDFeInt();
    return ok;
  };

  int64_t nsu = UltNSU;
  if (!consultar(nsu)) {
    r.Value = resultado.release();
    return r;
  }
  int64_t maxNSU = NumeroNSU(resposta->maxNSU, 0);
  // The probe's documents are not kept: the first looped query asks again from the same NSU.
  // The probe and at most 49 looped queries.
  for (int consultas = 0;;) {
    if (nsu > maxNSU) break;
    if (++consultas >= kMaximoConsultas) break;
    if (!consultar(nsu)) {
      // What was fetched is dropped, so that the caller's NSU does not pass documents not yet processed.
      r.HasError = true;
      r.Value = resultado.release();
      return r;
    }
    nsu = NumeroNSU(resposta->ultNSU, -1);
    maxNSU = NumeroNSU(resposta->maxNSU, 0);
    const TdocZipCollection& documentos = resposta->docZip;
    if (nsu == maxNSU && documentos.Count() == 0) break;
    for (int i = 0; i < documentos.Count(); ++i) trabalho.push_back(documentos.Items(i)->resDFe);
    Sleep(kPausaConsultasMs);
  }
  // The latest summary of a key wins; documents without a note summary have no key and stay out.
  for (auto it = trabalho.rbegin(); it != trabalho.rend(); ++it)
    if (ChaveNaoListada(*resultado, it->chDFe)) resultado->push_back(*it);
  UltNSU = nsu;
  r.HasError = false;
  r.Mensage.clear();
  r.Value = resultado.release();
  return r;
}

TReturnString TEmissorNFe::DownloadNFe(const std::string& chave) {
  TReturnString r;
  r.Clear();
  r.Mensage = "Erro desconhecido";
  const TValidaChaveNFe validacao(chave);
  const TReturnBoolean valida = validacao.GetResultado();
  if (!valida.Value) {
    r.Mensage = valida.Mensage;
    return r;
  }
  TDAZoNFe& nfe = GetDAZoNFe();
  if (!ConsultarDistribuicao(nfe, r, [&] {
        nfe.DistribuicaoDFePorChaveNFe(std::stoi(validacao.UF()), DadosEmpresa.CNPJ, validacao.Chave());
      }))
    return r;
  const TDistribuicaoDFe& servico = nfe.WebServices().DistribuicaoDFe();
  const TRetDistDFeInt& resposta = servico.retDistDFeInt();
  if (resposta.docZip.Count() == 0) {
    r.Mensage = servico.Msg();
    if (resposta.cStat == 137) r.Mensage += ", aguarde a Sefaz liberar o documento para download.";
    return r;
  }
  r.Value = resposta.docZip.Items(0)->XML;
  r.HasError = false;
  r.Mensage.clear();
  return r;
}

TSituacaoNFe TEmissorNFe::ConsultarSituacao(const std::string& chave, TfscTipoAmbiente ambiente) {
  TSituacaoNFe s;
  TDAZoNFe componente;
  componente.Configuracoes().Assign(GetDAZoNFe().Configuracoes());
  componente.Configuracoes().WebServices().Ambiente = ambiente;
  // Nothing of another issuer's note is written among the company's files.
  componente.Configuracoes().Geral().Salvar = false;
  componente.Configuracoes().WebServices().Salvar = false;
  componente.Configuracoes().Arquivos().Salvar = false;
  TNFeConsulta& consulta = componente.WebServices().Consulta();
  try {
    componente.Consultar(chave, false);
  } catch (const std::exception& e) {
    s.Falha = e.what();
  }
  if (consulta.cStat() == 0) {
    if (s.Falha.empty()) s.Falha = "a SEFAZ não respondeu.";
    return s;
  }
  s.Respondida = true;
  s.Falha.clear();
  s.cStat = consulta.cStat();
  s.xMotivo = consulta.XMotivo();
  s.digVal = consulta.protNFe().digVal;
  return s;
}

bool TEmissorNFe::CertificadoConfigurado() {
  const TCertificadosConf& c = GetDAZoNFe().Configuracoes().Certificados();
  return !Trim(c.ArquivoPFX()).empty() || !c.DadosPFX().empty() || !Trim(c.URLPFX()).empty() ||
         !Trim(c.NumeroSerie()).empty();
}

}  // namespace nfe
