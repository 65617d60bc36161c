/*
 * Asks the registry site for a captcha image, posts a company query with the text read from it and
 * picks the fields out of the answer page. The page is reduced to plain lines, where a value
 * stands on the line below its label. Reading consumes those lines, because LerRotulo erases the
 * label it finds, so the order of the reads in Consulta is part of the parsing. TextoDaResposta
 * and LinhasDaPagina also serve the CPF query.
 */
#include "registry/dazo_consulta_cnpj.h"

#include <algorithm>
#include <ostream>

#include "base/text_routines.h"
#include "dfe/ibge.h"
#include "dfe/text_number.h"
#include "dfe/validator.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

namespace {

// The paths begin with a slash, so Site goes through SemBarraFinal before they are appended.
const char* const kCaptcha = "/Servicos/cnpjreva/captcha/gerarCaptcha.asp";
const char* const kValida = "/Servicos/cnpjreva/valida.asp";
const char* const kSolicitacao = "/Servicos/cnpjreva/Cnpjreva_Solicitacao_CS.asp";

// "host[:port]" of an address.
std::string Autoridade(const std::string& url) {
  size_t inicio = url.find("://");
  inicio = inicio == std::string::npos ? 0 : inicio + 3;
  return url.substr(inicio, url.find('/', inicio) - inicio);
}

bool Contem(const std::string& texto, const char* trecho) { return texto.find(trecho) != std::string::npos; }

// The label rule: the line after the first line equal to the label, which is then removed; "" when the label is
// missing or ends the page.
std::string LerRotulo(std::vector<std::string>& linhas, const std::string& rotulo) {
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (Trim(linhas[i]) != rotulo) continue;
    std::string valor = i + 1 < linhas.size() ? Trim(SubstituirTexto(linhas[i + 1], "&nbsp;", " ")) : "";
    // Only the label goes; its value stays in the list and can serve as the label of a further
    // read, which EmpresaTipo and CNAE2 rely on.
    linhas.erase(linhas.begin() + static_cast<long>(i));
    return valor;
  }
  return "";
}

// The line after the first line equal to the text; "" when there is none.
std::string LinhaApos(const std::vector<std::string>& linhas, const std::string& texto) {
  for (size_t i = 0; i + 1 < linhas.size(); ++i)
    if (Trim(linhas[i]) == texto) return Trim(SubstituirTexto(linhas[i + 1], "&nbsp;", " "));
  return "";
}

std::string SemAsteriscos(const std::string& texto) {
  size_t i = 0;
  while (i < texto.size() && texto[i] == '*') ++i;
  return texto.substr(i);
}

std::string Compactar(const std::string& texto) { return Trim(RemoverEspacosRepetidos(texto)); }

}  // namespace

std::string TextoDaResposta(const TDAZoHTTP& http) {
  std::string texto;
  for (const std::string& linha : http.RespHTTP()) texto += linha + "\n";
  return texto;
}

std::vector<std::string> LinhasDaPagina(const std::string& html) {
  // The carriage returns go first, so that a line holding nothing else counts as empty when the
  // empty lines are dropped.
  std::vector<std::string> linhas = SplitLines(RemoverTags(html));
  for (std::string& linha : linhas)
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  RemoverLinhasVazias(linhas);
  return linhas;
}

TDateTime DataDdMmAaaa(const std::string& texto) {
  const std::string t = Trim(texto);
  // The length test protects the two index reads, and the digit tests protect std::stoi, which
  // throws on text that is no number. Text after the tenth character is ignored, and an impossible
  // date such as "31/02/2020" ends as 0 through TryEncodeDate.
  if (t.size() < 10 || t[2] != '/' || t[5] != '/') return 0;
  const std::string d = t.substr(0, 2), m = t.substr(3, 2), a = t.substr(6, 4);
  if (!TextoNumerico(d) || !TextoNumerico(m) || !TextoNumerico(a)) return 0;
  TDateTime data = 0;
  return TryEncodeDate(std::stoi(a), std::stoi(m), std::stoi(d), data) ? data : 0;
}

TDAZoConsultaCNPJ::TDAZoConsultaCNPJ() {
  // The certificate floor and verification of the HTTP layer stay as they are (TLS 1.2 or later).
  Clear();
}

std::string TDAZoConsultaCNPJ::Captcha() {
  try {
    HTTPGet(SemBarraFinal(Site) + kCaptcha);
    // The answer's bytes arrive in the same Document member that Consulta fills with its request
    // body, so they are copied out before another request is made.
    return HTTPSend().Document;
  } catch (const std::exception& e) {
    throw EDAZoConsultaCNPJException(std::string("Erro na hora de fazer o download da imagem do captcha.\r\n") +
                                     e.what());
  }
}

void TDAZoConsultaCNPJ::Captcha(std::ostream& stream) {
  // The download is complete before the first write, so a failed one leaves the stream untouched.
  const std::string imagem = Captcha();
  stream.write(imagem.data(), static_cast<std::streamsize>(imagem.size()));
  stream.seekp(0);
}

// Empties the results only; Site and PesquisarIBGE are settings and keep their values.
void TDAZoConsultaCNPJ::Clear() {
  CNPJ.clear();
  EmpresaTipo.clear();
  Abertura = 0;
  RazaoSocial.clear();
  Fantasia.clear();
  Porte.clear();
  CNAE1.clear();
  CNAE2.clear();
  Endereco.clear();
  Numero.clear();
  Complemento.clear();
  CEP.clear();
  Bairro.clear();
  Cidade.clear();
  UF.clear();
  Situacao.clear();
  DataSituacao = 0;
  NaturezaJuridica.clear();
  EndEletronico.clear();
  Telefone.clear();
  EFR.clear();
  MotivoSituacaoCad.clear();
  IBGE_Municipio.clear();
}

// Returns true or throws, never false. An invalid number is refused before Clear, so the previous
// result survives that one error.
bool TDAZoConsultaCNPJ::Consulta(const std::string& ACNPJ, const std::string& ACaptcha, bool ARemoverEspacosDuplos) {
  if (const std::string erro = ValidaCNPJ(ACNPJ); !erro.empty()) throw EDAZoConsultaCNPJException(erro);
  Clear();

  const std::string site = SemBarraFinal(Site);
  std::string resposta;
  // A new post is made only when the site answers with its request form again, recognised by two
  // phrases together. The third answer is accepted whatever it is and goes on to the error tests.
  for (int tentativa = 1; tentativa <= 3; ++tentativa) {
    HTTPSend().Clear();
    HTTPSend().Document = "origem=comprovante&cnpj=" + ApenasDigitos(ACNPJ) + "&" +
                                        "txtTexto_captcha_serpro_gov_br=" + Trim(ACaptcha) + "&" +
                                        "search_type=cnpj";
    HTTPSend().Headers.push_back("Content-Type: application/x-www-form-urlencoded");
    HTTPSend().Cookies["flag"] = "1";
    HTTPSend().Headers.push_back("Referer: http://" + Autoridade(site) + kSolicitacao);
    HTTPPost(site + kValida);
    resposta = TextoDaResposta(*this);
    const bool paginaDePedido =
        Contem(resposta, "Captcha Sonoro") && Contem(resposta, "Digite o número de CNPJ da empresa e clique em");
    if (!paginaDePedido || tentativa == 3) break;
  }

  // The known error texts are looked for in the raw page before any field is read; otherwise these
  // answers would end in the general error about missing data.
  if (Contem(resposta, "Imagem com os caracteres anti robô")) throw EDAZoConsultaCNPJException("Catpcha errado.");
  if (Contem(resposta, "Erro na Consulta")) throw EDAZoConsultaCNPJException("Erro na Consulta. Atualize o Captcha");
  static const char* const kInexistente =
      "Não existe no Cadastro de Pessoas Jurídicas o número de CNPJ informado. Verifique se o mesmo foi digitado "
      "corretamente.";
  if (Contem(resposta, kInexistente)) throw EDAZoConsultaCNPJException(kInexistente);
  if (Contem(resposta, "a. No momento não podemos atender a sua solicitação. Por favor tente mais tarde."))
    throw EDAZoConsultaCNPJException("Erro no site da receita federal. Tente mais tarde.");

  std::vector<std::string> linhas = LinhasDaPagina(resposta);
  CNPJ = LerRotulo(linhas, "NÚMERO DE INSCRIÇÃO");
  // The number is still in the list after its label was erased, so the line below it is the type.
  // The guard keeps an empty number from matching a blank line.
  if (!CNPJ.empty()) EmpresaTipo = LinhaApos(linhas, CNPJ);
  Abertura = DataDdMmAaaa(LerRotulo(linhas, "DATA DE ABERTURA"));
  RazaoSocial = LerRotulo(linhas, "NOME EMPRESARIAL");
  Fantasia = LerRotulo(linhas, "TÍTULO DO ESTABELECIMENTO (NOME DE FANTASIA)");
  Porte = LerRotulo(linhas, "PORTE");
  CNAE1 = LerRotulo(linhas, "CÓDIGO E DESCRIÇÃO DA ATIVIDADE ECONÔMICA PRINCIPAL");
  Endereco = LerRotulo(linhas, "LOGRADOURO");
  // Labels must equal the whole trimmed line, so "NÚMERO" does not match "NÚMERO DE INSCRIÇÃO".
  Numero = LerRotulo(linhas, "NÚMERO");
  Complemento = LerRotulo(linhas, "COMPLEMENTO");
  const std::string cep = ApenasDigitos(LerRotulo(linhas, "CEP"));
  // "01.310-100" is reduced to "01310100" and becomes "01310-100". The min keeps the second substr
  // from starting past the end, which would throw when there are fewer than five digits.
  CEP = cep.empty() ? "" : cep.substr(0, 5) + "-" + cep.substr(std::min<size_t>(5, cep.size()), 3);
  Bairro = LerRotulo(linhas, "BAIRRO/DISTRITO");
  Cidade = LerRotulo(linhas, "MUNICÍPIO");
  UF = LerRotulo(linhas, "UF");
  Situacao = LerRotulo(linhas, "SITUAÇÃO CADASTRAL");
  DataSituacao = DataDdMmAaaa(LerRotulo(linhas, "DATA DA SITUAÇÃO CADASTRAL"));
  NaturezaJuridica = LerRotulo(linhas, "CÓDIGO E DESCRIÇÃO DA NATUREZA JURÍDICA");
  EndEletronico = LerRotulo(linhas, "ENDEREÇO ELETRÔNICO");
  // With empty lines dropped, a missing e-mail puts the next label directly below this one. That
  // label is still in the list, so the telephone read that follows works.
  if (EndEletronico == "TELEFONE") EndEletronico.clear();
  Telefone = LerRotulo(linhas, "TELEFONE");
  EFR = LerRotulo(linhas, "ENTE FEDERATIVO RESPONSÁVEL (EFR)");
  MotivoSituacaoCad = LerRotulo(linhas, "MOTIVO DE SITUAÇÃO CADASTRAL");

  CNAE2.clear();
  std::string atividade = LerRotulo(linhas, "CÓDIGO E DESCRIÇÃO DAS ATIVIDADES ECONÔMICAS SECUNDÁRIAS");
  // Each activity is used as the label that leads to the one below it, until a blank line or the
  // end of the page. Every successful step erases a line, so repeated activities cannot loop
  // forever. The lookup takes the text with its spaces intact, since the reduced copy stored in
  // CNAE2 might no longer equal the line.
  while (!Trim(atividade).empty()) {
    CNAE2.push_back(RemoverEspacosRepetidos(atividade));
    atividade = LerRotulo(linhas, atividade);
  }

  // Leading asterisks would spoil the city search and the comparison of the state below.
  Cidade = SemAsteriscos(Cidade);
  UF = SemAsteriscos(UF);

  IBGE_Municipio.clear();
  if (PesquisarIBGE && !Cidade.empty() && !UF.empty()) {
    TDAZoIBGE ibge;
    ibge.SetIgnorarCaixaEAcentos(true);
    ibge.HTTPSend().Settings() = HTTPSend().Settings();
    ibge.BuscarPorNome(Cidade, UF, false);
    const std::string procurada = UpperCaseUtf8(RemoverAcentos(Cidade));
    for (int i = 0; i < ibge.Cidades().Count(); ++i) {
      const TDAZoIBGECidade& m = *ibge.Cidades()[i];
      // A found city counts only if its name is equal apart from case and accents, as "São Paulo"
      // and "SAO PAULO" are, and its state is identical. Without a match the code stays empty,
      // which is no error.
      if (UpperCaseUtf8(RemoverAcentos(m.Municipio)) == procurada && m.UF == UF) {
        IBGE_Municipio = std::to_string(m.CodMunicipio);
        break;
      }
    }
  }

  // The company name decides whether the page was readable. The other fields are already assigned
  // at this point, so they may hold partial data when this throws.
  if (Trim(RazaoSocial).empty()) throw EDAZoConsultaCNPJException("Não foi possível obter os dados.");
  if (ARemoverEspacosDuplos) {
    // CNAE2 is not in the list because its entries were reduced while being read, whatever the
    // flag says.
    for (std::string* campo : {&RazaoSocial, &Fantasia, &Endereco, &Numero, &Complemento, &Bairro, &Cidade})
      *campo = Compactar(*campo);
  }
  return true;
}
