// The NF-e component's operations on SEFAZ.
#include "fiscal/nfe/sefaz/dazo_nfe.h"
#include "fiscal/nfe/sefaz/nfe_autorizacao.h"
#include "fiscal/nfe/sefaz/nfe_consulta.h"
#include "fiscal/nfe/sefaz/nfe_webservices.h"
#include "fiscal/nfe/sefaz/notas_fiscais.h"

namespace nfe {

namespace {
// The limit is inclusive: 50 notes pass, 51 raise the error. The message in Enviar spells the
// number out, so both have to change together.
constexpr int kMaximoNotasLote = 50;
}  // namespace

bool TDAZoNFe::Enviar(int64_t ALote, bool Imprimir, bool Sincrono, bool Zipado) {
  return Enviar(std::to_string(ALote), Imprimir, Sincrono, Zipado);
}

bool TDAZoNFe::Enviar(const std::string& ALote, bool Imprimir, bool Sincrono, bool Zipado) {
  // The results of an earlier batch are cleared before the checks, so a call that stops at one of
  // them leaves no old answer to be read.
  WebServices().Enviar().Clear();
  WebServices().Retorno().Clear();

  TNotasFiscais& notas = NotasFiscais();
  if (notas.Count() <= 0) GerarException("ERRO: Nenhuma NF-e adicionada ao Lote");
  if (notas.Count() > kMaximoNotasLote)
    GerarException("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: " +
                   std::to_string(notas.Count()));

  // Signing comes first so that validation sees the notes already signed; both come before
  // anything is transmitted.
  notas.Assinar();
  notas.Validar();

  const bool resultado = WebServices().Envia(ALote, Sincrono, Zipado);

  // A denied note (110, 301, 302, 303) is confirmed but cannot travel with the goods: only 100 and 150 print.
  if (Imprimir && DANFE()) {
    // The status is tested note by note because one batch can mix authorised and denied notes. The
    // loop does not depend on resultado.
    for (int i = 0; i < notas.Count(); ++i) {
      NotaFiscal& nota = notas[i];
      if (nota.cStat() == 100 || nota.cStat() == 150) nota.Imprimir();
    }
  }
  return resultado;
}

// With a key, the list is emptied and that key alone is queried, so notes loaded earlier are gone
// afterwards. Without one, each note of the list is queried by its own key. The returned true
// tells only that the queries ran to the end.
bool TDAZoNFe::Consultar(const std::string& AChave, bool AExtrairEventos) {
  TNotasFiscais& notas = NotasFiscais();
  if (notas.Count() == 0 && AChave.empty())
    GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
  TNFeConsulta& consulta = WebServices().Consulta();
  if (!AChave.empty()) {
    notas.Clear();
    consulta.SetNFeChave(AChave);
    consulta.ExtrairEventos = AExtrairEventos;
    consulta.Executar();
    return true;
  }
  for (int i = 0; i < notas.Count(); ++i) {
    // One consulta object serves the whole loop, so the key has to be set before each Executar.
    consulta.SetNFeChave(notas[i].NumID());
    consulta.ExtrairEventos = AExtrairEventos;
    consulta.Executar();
  }
  return true;
}

bool TDAZoNFe::Inutilizar(const std::string& ACNPJ, const std::string& AJustificativa, int AAno, int ASerie,
                          int ANumInicial, int ANumFinal) {
  // The model is not a parameter: it comes from the settings, so they must be set to the model
  // whose numbers are being voided.
  WebServices().Inutiliza(ACNPJ, AJustificativa, AAno, Configuracoes().Geral().ModeloDFCodigo(), ASerie, ANumInicial,
                          ANumFinal);
  return true;
}

}  // namespace nfe
