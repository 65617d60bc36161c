/*
 * Queries a person's registration with a CPF, a birth date and the text of a captcha. The captcha
 * image is embedded in a page as base64, so Captcha cuts it out and decodes it instead of
 * downloading a separate file. Consulta posts the form, turns known error phrases into exceptions
 * and then reads the fields from the page's lines. Here label and value share a line, unlike in
 * the CNPJ page, whose helpers for splitting the answer are reused.
 */
#include "registry/dazo_consulta_cpf.h"

#include <vector>

#include "base/file_routines.h"
#include "dfe/text_number.h"
#include "dfe/validator.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/text.h"
#include "registry/dazo_consulta_cnpj.h"

namespace {

const char* const kPaginaCaptcha = "/Servicos/CPF/ConsultaSituacao/ConsultaPublicaSonoro.asp";
const char* const kExibir = "/Servicos/CPF/ConsultaSituacao/ConsultaPublicaExibir.asp";

bool Contem(const std::string& texto, const std::string& trecho) { return texto.find(trecho) != std::string::npos; }

// The same-line label rule: the first line holding the label, the label blanked out, trimmed.
std::string LerRotulo(const std::vector<std::string>& linhas, const std::string& rotulo) {
  // "Situação Cadastral: REGULAR" gives "REGULAR". Lines are not removed, so the fields can be
  // read in any order, and a missing label gives an empty text.
  for (const std::string& linha : linhas)
    if (Contem(linha, rotulo)) return Trim(SubstituirTexto(linha, rotulo, " "));
  return "";
}

}  // namespace

TDAZoConsultaCPF::TDAZoConsultaCPF() { IsUTF8 = false; }

std::string TDAZoConsultaCPF::Captcha() {
  try {
    // A failed page request gets its own message first; the outer handler also covers the search
    // for the image and its decoding.
    try {
      HTTPGet(SemBarraFinal(Site) + kPaginaCaptcha);
    } catch (const std::exception& e) {
      throw EDAZoConsultaCPFException(std::string("Erro na hora de obter a URL do captcha.\r\n") + e.what());
    }
    const std::string pagina = TextoDaResposta(*this);
    static const std::string kMarca = "data:image/png;base64,";
    const size_t inicio = pagina.find(kMarca);
    if (inicio == std::string::npos) throw EDAZoConsultaCPFException("A página não trouxe a imagem do captcha.");
    // The search starts at the marker, which does not contain the closing characters, so the
    // length below cannot become negative. With the 22-character marker at 100 and the closing
    // quote at 522, the image text has 522 - 100 - 22 = 400 characters. Without a closing quote
    // the rest of the page is taken.
    const size_t fim = pagina.find("\">", inicio);
    std::string base64 = pagina.substr(inicio + kMarca.size(),
                                       fim == std::string::npos ? std::string::npos : fim - inicio - kMarca.size());
    if (const size_t amp = base64.find("amp;"); amp != std::string::npos) base64.erase(amp, 4);
    return DecodificarBase64(Trim(base64));
  } catch (const std::exception& e) {
    throw EDAZoConsultaCPFException(std::string("Erro na hora de fazer o download da imagem do captcha.\r\n") +
                                    e.what());
  }
}

// Returns true or throws. Only the CPF is checked before the request; the birth date and the
// captcha text are left for the site to judge.
bool TDAZoConsultaCPF::Consulta(const std::string& ACPF, const std::string& ADataNascimento,
                                const std::string& ACaptcha, bool ARemoverEspacosDuplos) {
  if (const std::string erro = ValidaCPF(ACPF); !erro.empty()) throw EDAZoConsultaCPFException(erro);
  // Every value encoded, so that a typed "&" or "=" cannot add or change a field.
  const std::string corpo = "TxtCPF=" + AjustaParam(ACPF) + "&" + "txtDataNascimento=" + AjustaParam(ADataNascimento) +
                            "&" + "txtToken_captcha_serpro_gov_br=" + AjustaParam(FTokenCaptcha) + "&" +
                            "txtTexto_captcha_serpro_gov_br=" + AjustaParam(Trim(ACaptcha)) + "&" + "Enviar=Consultar";
  HTTPSend().Clear();
  HTTPSend().Document = corpo;
  HTTPSend().Headers.push_back("Content-Type: application/x-www-form-urlencoded");
  HTTPPost(SemBarraFinal(Site) + kExibir);
  const std::string resposta = TextoDaResposta(*this);

  // Each pair is a phrase to find in the raw page and the message to raise; the first phrase found
  // wins.
  static const char* const kErros[][2] = {
      {"Os caracteres da imagem não foram preenchidos corretamente",
       "Os caracteres da imagem não foram preenchidos corretamente."},
      {"O número do CPF não é válido. Verifique se o mesmo foi digitado corretamente.",
       "O número do CPF não é válido. Verifique se o mesmo foi digitado corretamente."},
      {"Não existe no Cadastro de Pessoas Jurídicas o número de CPF informado. Verifique se o mesmo foi digitado "
       "corretamente.",
       "Não existe no Cadastro de Pessoas Jurídicas o número de CPF informado. Verifique se o mesmo foi digitado "
       "corretamente."},
      {"a. No momento não podemos atender a sua solicitação. Por favor tente mais tarde.",
       "Erro no site da receita federal. Tente mais tarde."}};
  for (const auto& [trecho, mensagem] : kErros)
    if (Contem(resposta, trecho)) throw EDAZoConsultaCPFException(mensagem);

  const std::vector<std::string> linhas = LinhasDaPagina(resposta);
  // The fields are first assigned here, so an exception raised above leaves the values of an
  // earlier query in place.
  CPF = LerRotulo(linhas, "No do CPF:");
  Nome = LerRotulo(linhas, "Nome:");
  DataNascimento = LerRotulo(linhas, "Data de Nascimento:");
  Situacao = LerRotulo(linhas, "Situação Cadastral:");
  DataInscricao = LerRotulo(linhas, "Data da Inscrição:");
  Emissao = LerRotulo(linhas, "Comprovante emitido às:");
  CodCtrlControle = LerRotulo(linhas, "Código de controle do comprovante:");
  DigitoVerificador = LerRotulo(linhas, "Digito Verificador:");

  // A page without a name is a failure, and this block only chooses its message. The birth date is
  // blamed when a line has more text than the phrase itself, such as a date after it; the phrase
  // alone leads to the general error.
  if (Trim(Nome).empty()) {
    static const std::string kDivergente = "Data de nascimento informada";
    for (const std::string& linha : linhas)
      if (Contem(linha, kDivergente) && !Trim(SubstituirTexto(linha, kDivergente, "")).empty())
        throw EDAZoConsultaCPFException("Data de nascimento divergente da base da Receita Federal.");
    throw EDAZoConsultaCPFException("Não foi possível obter os dados.");
  }
  // Only the name is reduced; the other fields keep their inner spacing.
  if (ARemoverEspacosDuplos) Nome = Trim(RemoverEspacosRepetidos(Nome));
  return true;
}
