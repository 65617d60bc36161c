/*
 * Finds Brazilian addresses by postal code or by street through one of several web services.
 * TDAZoCEP empties its list, passes the search to the back-end that SetWebService created and
 * returns how many addresses were found. The back-end builds the request from the owner's address
 * and credentials, sends it through the owner's HTTP methods and parses the answer straight into
 * the owner's list. Service, address and credentials must therefore be set before a search. A
 * search that raises leaves the list empty.
 */
#include "registry/dazo_cep.h"

#include <nlohmann/json.hpp>

#include "base/text_routines.h"
#include "dfe/ibge.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"
#include "registry/dazo_consulta_cnpj.h"

namespace {

const char* const kRespostaInvalida = "Resposta inválida do WebService.";

// Puts the whole answer on one line, so that a line break inside a value does not reach the
// address. Callers that split by line afterwards insert their own breaks first.
std::string SemQuebras(std::string texto) {
  std::erase(texto, '\r');
  std::erase(texto, '\n');
  return texto;
}

// Every element of the name, in order (its content).
std::vector<std::string> Elementos(const std::string& xml, const std::string& tag) {
  std::vector<std::string> lista;
  // The tag is matched exactly: an opening tag with attributes is not found, and "<dados>" is not
  // taken for "<dado>".
  const std::string abre = "<" + tag + ">", fecha = "</" + tag + ">";
  size_t pos = 0;
  while ((pos = xml.find(abre, pos)) != std::string::npos) {
    const size_t fim = xml.find(fecha, pos);
    // An element that is never closed ends the scan; those found before it are kept.
    if (fim == std::string::npos) break;
    lista.push_back(xml.substr(pos + abre.size(), fim - pos - abre.size()));
    pos = fim + fecha.size();
  }
  return lista;
}

std::string Tag(const std::string& xml, const char* tag) { return Trim(ConteudoTagXML(xml, tag)); }

// Split at "|" and line breaks, empty items skipped; quoted text stays together (quotes kept).
std::vector<std::string> ItensByJG(const std::string& texto) {
  std::vector<std::string> itens;
  std::string atual;
  // Holds the quote character that is open, 0 outside quotes. For 1|'a|b'|c the items are 1, 'a|b'
  // and c, because the bar between the quotes does not split.
  char aspa = 0;
  auto fechar = [&] {
    if (!atual.empty()) itens.push_back(atual);
    atual.clear();
  };
  for (char c : texto) {
    if (aspa) {
      atual += c;
      // Just the same character closes the quote; the other kind inside it is plain text. A quote
      // left open runs to the end of the answer.
      if (c == aspa) aspa = 0;
    } else if (c == '\'' || c == '"') {
      aspa = c;
      atual += c;
    } else if (c == '|' || c == '\n' || c == '\r') {
      fechar();
    } else {
      atual += c;
    }
  }
  // The last item has no separator after it and would be lost without this call.
  fechar();
  return itens;
}

// Empty parts are kept, unlike in ItensByJG, because callers read fields by position: "a,,b" gives
// three parts, and an empty text gives one empty part.
std::vector<std::string> Partes(const std::string& texto, char separador) {
  std::vector<std::string> partes;
  size_t inicio = 0;
  while (true) {
    const size_t fim = texto.find(separador, inicio);
    partes.push_back(texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio));
    if (fim == std::string::npos) break;
    inicio = fim + 1;
  }
  return partes;
}

// "Rua Augusta - lado ímpar" as street type, street and complement, each trimmed.
void Logradouro(const std::string& parte, TDAZoCEPEndereco& e) {
  const std::string texto = Trim(parte);
  // The first word is the type. In "Rua Augusta - lado ímpar" that is "Rua"; the pieces are then
  // "Rua Augusta " and " lado ímpar", which give street "Augusta" and complement "lado ímpar". A
  // text of one word is all type and leaves the street empty.
  e.Tipo_Logradouro = Trim(texto.substr(0, texto.find(' ')));
  std::vector<std::string> pedacos;
  for (const std::string& p : Partes(texto, '-'))
    if (!p.empty()) pedacos.push_back(p);
  std::string rua = pedacos.empty() ? "" : pedacos[0];
  // The first piece can be shorter than the type when the first word has a hyphen: "Auto-estrada
  // Sul" has the type "Auto-estrada" but the first piece "Auto". substr would raise there, so the
  // street stays empty.
  rua = rua.size() >= e.Tipo_Logradouro.size() ? rua.substr(e.Tipo_Logradouro.size()) : "";
  e.Logradouro = Trim(rua);
  // Pieces after the second are dropped.
  e.Complemento = pedacos.size() > 1 ? Trim(pedacos[1]) : "";
}

std::string JsonTexto(const nlohmann::json& objeto, const char* chave) {
  if (!objeto.is_object() || !objeto.contains(chave)) return "";
  const nlohmann::json& v = objeto[chave];
  // A string is returned without its quotes, which dump() would add. Numbers and other values go
  // through dump(), so 760.5 becomes "760.5"; a missing key and null both give an empty text.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

// ---- the back-ends ----

class TDAZoWSBuscarCEP : public TDAZoCEPWSClass {
 public:
  using TDAZoCEPWSClass::TDAZoCEPWSClass;
  const char* ClassName() const override { return "TDAZoWSBuscarCEP"; }
  void BuscarPorCEP(const std::string& ACEP) override {
    ExigirChave();
    fOwner.HTTPGet(URL() + "?cep=" + ACEP + "&formato=string&chave=" + fOwner.ChaveAcesso);
    Ler();
  }
  void BuscarPorLogradouro(const std::string& AMunicipio, const std::string& ATipo, const std::string& ALogradouro,
                           const std::string& AUF, const std::string& ABairro) override {
    ExigirChave();
    const std::string uf = TDAZoHTTP::AjustaParam(AUF), cidade = TDAZoHTTP::AjustaParam(AMunicipio),
                      rua = TDAZoHTTP::AjustaParam(ALogradouro);
    // Type and district are optional and join the query only when filled; these three are
    // required, and are tested in the form in which they are sent.
    if (uf.empty() || cidade.empty() || rua.empty())
      throw EDAZoCEPException("UF, Cidade e Logradouro devem ser informados");
    std::string url = URL() + "?logradouro=" + rua + "&cidade=" + cidade + "&uf=" + uf;
    if (!Trim(ATipo).empty()) url += "&tipo_logradouro=" + TDAZoHTTP::AjustaParam(ATipo);
    if (!Trim(ABairro).empty()) url += "&bairro=" + TDAZoHTTP::AjustaParam(ABairro);
    fOwner.HTTPGet(url + "&formato=string&chave=" + fOwner.ChaveAcesso);
    Ler();
  }

 private:
  void Ler() {
    // The answer is one run of name=value pairs in which "&cep=" starts an address. A line break
    // put before it gives one line per address: "&cep=A&resultado=1&cep=B&resultado=1" becomes two
    // records. The "&" that stays in front yields an empty first part, which has no "=" and is
    // skipped below.
    const std::string texto = SubstituirTexto(SemQuebras(TextoDaResposta(fOwner)), "&cep=", "\n&cep=");
    for (const std::string& registro : SplitLines(texto)) {
      std::vector<std::pair<std::string, std::string>> pares;
      // Looks in the pairs of the current record, which are filled after this lambda is made; it
      // holds them by reference. The first pair of a name wins, and a missing name gives an empty
      // text.
      auto valor = [&pares](const char* nome) {
        for (const auto& [n, v] : pares)
          if (n == nome) return Trim(v);
        return std::string();
      };
      for (const std::string& par : Partes(registro, '&')) {
        const size_t eq = par.find('=');
        // Cut at the first "=", so that a later one stays in the value.
        if (eq != std::string::npos) pares.emplace_back(par.substr(0, eq), par.substr(eq + 1));
      }
      // A record without resultado=1 carries no address. When no record has it, the search ends
      // with an empty list and no exception.
      if (valor("resultado") != "1") continue;
      TDAZoCEPEndereco& e = fOwner.Enderecos().New();
      e.CEP = valor("cep");
      e.Tipo_Logradouro = valor("tipo_logradouro");
      e.Logradouro = valor("logradouro");
      e.Complemento = valor("complemento");
      e.Bairro = valor("bairro");
      e.Municipio = valor("cidade");
      e.UF = valor("uf");
      e.IBGE_Municipio = valor("ibge_municipio_verificador");
    }
    BuscaEfetuada();
  }
};

class TDAZoWSCEPLivre : public TDAZoCEPWSClass {
 public:
  using TDAZoCEPWSClass::TDAZoCEPWSClass;
  const char* ClassName() const override { return "TDAZoWSCEPLivre"; }
  void BuscarPorCEP(const std::string& ACEP) override {
    ExigirChave();
    // This service gets the code with its hyphen: "01305000" is sent as "01305-000". A code of
    // another length goes unchanged.
    const std::string cep = ACEP.size() == 8 ? ACEP.substr(0, 5) + "-" + ACEP.substr(5) : ACEP;
    fOwner.HTTPGet(URL() + "cep/" + Trim(fOwner.ChaveAcesso) + "/" + cep + "/csv");
    Ler();
  }
  void BuscarPorLogradouro(const std::string&, const std::string&, const std::string& ALogradouro,
                           const std::string&, const std::string&) override {
    ExigirChave();
    // The street is the one search value sent here; the other parameters are ignored.
    const std::string rua = TDAZoHTTP::AjustaParam(ALogradouro);
    if (rua.empty()) throw EDAZoCEPException("Cidade e Logradouro devem ser informados");
    fOwner.HTTPGet(URL() + "logradouro/" + Trim(fOwner.ChaveAcesso) + "/" + rua + "/csv");
    Ler();
  }

 private:
  void Ler() {
    // With the line breaks gone, the closing quote of one record touches the opening quote of the
    // next. Splitting between them restores one record per line.
    const std::string texto = SubstituirTexto(SemQuebras(TextoDaResposta(fOwner)), "\"\"", "\"\n\"");
    for (std::string registro : SplitLines(texto)) {
      registro = Trim(registro);
      // The outer quotes go first, then those around the single fields after the split at commas.
      // A comma inside a quoted field also splits, so the positions below hold for fields without
      // commas.
      if (!registro.empty() && registro.front() == '"') registro.erase(0, 1);
      if (!registro.empty() && registro.back() == '"') registro.pop_back();
      std::vector<std::string> campos = Partes(registro, ',');
      for (std::string& c : campos) {
        c = Trim(c);
        if (!c.empty() && c.front() == '"') c.erase(0, 1);
        if (!c.empty() && c.back() == '"') c.pop_back();
      }
      // A record counts when field 8 is exactly eight digits. Both tests are needed: "01305-000"
      // has eight digits but nine characters and is skipped, as are a heading and a short line.
      // The size test comes first and guards the reads up to campos[8].
      if (campos.size() <= 8 || ApenasDigitos(campos[8]).size() != 8 || campos[8].size() != 8) continue;
      TDAZoCEPEndereco& e = fOwner.Enderecos().New();
      e.CEP = campos[8];
      e.Tipo_Logradouro = campos[0];
      e.Logradouro = campos[2];
      e.Bairro = campos[3];
      e.Municipio = campos[4];
      e.UF = campos[5];
      e.IBGE_Municipio = campos[7];
    }
    BuscaEfetuada();
  }
};

// The XML of RepublicaVirtual and KingHost.
class TDAZoWSRepublicaVirtual : public TDAZoCEPWSClass {
 public:
  using TDAZoCEPWSClass::TDAZoCEPWSClass;
  const char* ClassName() const override { return "TDAZoWSRepublicaVirtual"; }
  void BuscarPorCEP(const std::string& ACEP) override {
    // Ler takes the address's CEP from here rather than from the answer, so it must be set before
    // Ler runs.
    FCepBusca = ACEP;
    fOwner.HTTPGet(URL() + "web_cep.php?cep=" + ACEP + "&formato=xml");
    Ler();
  }
  void BuscarPorLogradouro(const std::string&, const std::string&, const std::string&, const std::string&,
                           const std::string&) override {
    throw EDAZoCEPException("Busca por Logradouro não disponível no site Republica Virtual.");
  }

 protected:
  void Ler() {
    const std::string xml = TextoDaResposta(fOwner);
    int resultado = 0;
    try {
      // stoi raises on an empty or non-numeric text, as when the tag is missing; that counts as 0,
      // nothing found.
      resultado = std::stoi(Tag(xml, "resultado"));
    } catch (const std::exception&) {
      resultado = 0;
    }
    if (resultado > 0) {
      // At most one address comes from this service, and its IBGE code is not filled.
      TDAZoCEPEndereco& e = fOwner.Enderecos().New();
      e.CEP = FCepBusca;
      e.Tipo_Logradouro = Tag(xml, "tipo_logradouro");
      e.Logradouro = Tag(xml, "logradouro");
      e.Complemento = Tag(xml, "complemento");
      e.Bairro = Tag(xml, "bairro");
      e.Municipio = Tag(xml, "cidade");
      e.UF = Tag(xml, "uf");
    }
    BuscaEfetuada();
  }
};

// Shares the parsing of TDAZoWSRepublicaVirtual; what differs is the request, which carries the
// access key. An empty key is not refused here but sent as it is.
class TDAZoWSKingHost : public TDAZoWSRepublicaVirtual {
 public:
  using TDAZoWSRepublicaVirtual::TDAZoWSRepublicaVirtual;
  const char* ClassName() const override { return "TDAZoWSKingHost"; }
  void BuscarPorCEP(const std::string& ACEP) override {
    FCepBusca = ACEP;
    fOwner.HTTPGet(URL() + "web_cep.php?" + "auth=" + Trim(fOwner.ChaveAcesso) + "&formato=xml" + "&cep=" + ACEP);
    Ler();
  }
  void BuscarPorLogradouro(const std::string&, const std::string&, const std::string&, const std::string&,
                           const std::string&) override {
    throw EDAZoCEPException("Busca por Logradouro não disponível no site kingHost.");
  }
};

class TDAZoWSBases4you : public TDAZoCEPWSClass {
 public:
  // The flag belongs to the owner and outlives this object: choosing a back-end whose constructor
  // does not set it keeps the last value.
  explicit TDAZoWSBases4you(TDAZoCEP& AOwner) : TDAZoCEPWSClass(AOwner) { AOwner.ParseText = true; }
  const char* ClassName() const override { return "TDAZoWSBases4you"; }
  // The service's answer is not read: nothing is found and no event follows.
  void BuscarPorCEP(const std::string& ACEP) override {
    // ACEP goes into the XML unescaped, which works because TDAZoCEP::BuscarPorCEP passes digits
    // only.
    const std::string corpo =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:urn=\"urn:cepwsdl\">"
        "<soapenv:Header/><soapenv:Body><urn:ConsultaCEP><userkey>" +
        Trim(fOwner.ChaveAcesso) + "</userkey><cep>" + ACEP +
        "</cep></urn:ConsultaCEP></soapenv:Body></soapenv:Envelope>";
    try {
      // Clear comes before the document and headers, so that they are those of this request and
      // nothing of an earlier one is sent along.
      fOwner.HTTPSend().Clear();
      fOwner.HTTPSend().Document = corpo;
      fOwner.HTTPSend().Headers.push_back("Content-Type: text/xml; charset=utf-8");
      fOwner.HTTPSend().Headers.push_back("SoapAction: \"urn:cepwsdl#ConsultaCEP\"");
      fOwner.HTTPPost(URL());
    } catch (const std::exception& e) {
      // Failures of the transport become the exception type of the other search errors, with the
      // service's name in front and the cause kept in the text.
      throw EDAZoCEPException(std::string("Ocorreu o seguinte erro ao consumir o webService base4you:\r\n  - ") +
                              e.what());
    }
  }
};

class TDAZoWSRNSolucoes : public TDAZoCEPWSClass {
 public:
  explicit TDAZoWSRNSolucoes(TDAZoCEP& AOwner) : TDAZoCEPWSClass(AOwner) { AOwner.ParseText = false; }
  const char* ClassName() const override { return "TDAZoWSRNSolucoes"; }
  void BuscarPorCEP(const std::string& ACEP) override {
    // The parameters start with "&", so the configured address must already hold the "?" and a
    // first parameter. They all travel in the URL; the body of the POST is empty.
    Postar(URL() + "&userkey=" + fOwner.ChaveAcesso + "&method=RetornaInfoCEP" + "&orig=DAZO" + "&cep=" + ACEP);
  }
  void BuscarPorLogradouro(const std::string& AMunicipio, const std::string&, const std::string& ALogradouro,
                           const std::string& AUF, const std::string&) override {
    // Every value encoded, unlike the service's own sample.
    Postar(URL() + "&userkey=" + fOwner.ChaveAcesso + "&method=RetornaInfoEndereco" + "&orig=DAZO" +
           "&uf=" + TDAZoHTTP::AjustaParam(AUF) + "&cidade=" + TDAZoHTTP::AjustaParam(AMunicipio) +
           "&endereco=" + TDAZoHTTP::AjustaParam(ALogradouro));
  }

 private:
  void Postar(const std::string& url) {
    try {
      fOwner.HTTPPost(url, "");
    } catch (const std::exception& e) {
      throw EDAZoCEPException(std::string("Ocorreu o seguinte erro ao consumir o webService RNSolucoes:\r\n  - ") +
                              e.what());
    }
    // Outside the try block, so an error in reading the answer is not reported as a failure to
    // reach the service.
    std::string xml = SemQuebras(TextoDaResposta(fOwner));
    xml = SubstituirTexto(SubstituirTexto(xml, "<dados>", ""), "</dados>", "");
    for (const std::string& dado : Elementos(xml, "dado")) {
      // An element without a CEP is no address and is passed over.
      if (dado.find("<cep>") == std::string::npos) continue;
      TDAZoCEPEndereco& e = fOwner.Enderecos().New();
      e.CEP = Tag(dado, "cep");
      // The service gives type and street as one text; it is stored whole and Tipo_Logradouro is
      // not filled.
      e.Logradouro = Tag(dado, "endereco");
      e.Complemento = Tag(dado, "complemento");
      e.Bairro = Tag(dado, "bairro");
      e.Municipio = Tag(dado, "cidade");
      e.UF = Tag(dado, "uf");
    }
    BuscaEfetuada();
  }
};

class TDAZoWSByJG : public TDAZoCEPWSClass {
 public:
  using TDAZoCEPWSClass::TDAZoCEPWSClass;
  const char* ClassName() const override { return "TDAZoWSByJG"; }
  void BuscarPorCEP(const std::string& ACEP) override {
    ExigirConta();
    FCepBusca = ACEP;
    // Tells Ler which layout to expect; it must be set before the call.
    FTipoBusca = 1;
    fOwner.HTTPGet(URL() + "?httpmethod=obterlogradouroauth&cep=" + ApenasDigitos(ACEP) + Conta());
    Ler();
  }
  void BuscarPorLogradouro(const std::string& AMunicipio, const std::string& ATipo, const std::string& ALogradouro,
                           const std::string& AUF, const std::string&) override {
    ExigirConta();
    // Type and street go as one value: "Rua" and "Augusta" become "Rua Augusta". Trim drops the
    // leading blank when there is no type.
    const std::string cidade = TDAZoHTTP::AjustaParam(AMunicipio),
                      rua = TDAZoHTTP::AjustaParam(Trim(ATipo + " " + ALogradouro)), uf = TDAZoHTTP::AjustaParam(AUF);
    if (cidade.empty() || rua.empty() || uf.empty())
      throw EDAZoCEPException("UF, Cidade e Logradouro devem ser informados");
    FTipoBusca = 2;
    fOwner.HTTPGet(URL() + "?httpmethod=obterCEPAuth&logradouro=" + rua + "&localidade=" + cidade + "&UF=" + uf +
                   Conta());
    Ler();
  }

 private:
  // 1 after a search by CEP, whose answer is a single address; 2 after a search by street, whose
  // answer is a count followed by addresses.
  int FTipoBusca = 0;

  // User and password encoded: a "&" in the password must not end it.
  std::string Conta() const {
    return "&usuario=" + TDAZoHTTP::AjustaParam(Trim(fOwner.Usuario)) +
           "&senha=" + TDAZoHTTP::AjustaParam(Trim(fOwner.Senha));
  }

  void Ler() {
    const std::vector<std::string> itens = ItensByJG(TextoDaResposta(fOwner));
    // A missing item raises the invalid-answer message instead of reading past the end; parte does
    // the same for the fields of an address.
    auto item = [&itens](size_t i) -> const std::string& {
      if (i >= itens.size()) throw EDAZoCEPException(kRespostaInvalida);
      return itens[i];
    };
    auto parte = [](const std::vector<std::string>& partes, size_t i) {
      if (i >= partes.size()) throw EDAZoCEPException(kRespostaInvalida);
      return Trim(partes[i]);
    };
    // Read whole before any address is kept, so that a short answer leaves the list empty.
    std::vector<TDAZoCEPEndereco> lidos;
    if (FTipoBusca == 1) {
      const std::string resultado = Trim(item(1));
      const std::string naoEncontrado = "Cep " + FCepBusca + " não encontrado";
      // These two texts are normal outcomes, not errors: the list stays empty and the event still
      // runs. The first repeats the code that was searched, hence the comparison with FCepBusca.
      if (!SameText(resultado, naoEncontrado) &&
          !SameText(resultado, "CEP não está no formato 00000-000 ou 00000000")) {
        std::string texto = resultado;
        // ItensByJG kept the quotes to protect separators inside them; once the items are split
        // they are no longer wanted.
        std::erase(texto, '\'');
        const std::vector<std::string> partes = Partes(texto, ',');
        TDAZoCEPEndereco e;
        e.CEP = Trim(FCepBusca);
        // The fields are street, district, city, state and IBGE code. "Rua Augusta, Consolação,
        // São Paulo, SP, 3550308" fills them from positions 0 to 4; the CEP comes from the search.
        Logradouro(parte(partes, 0), e);
        e.Bairro = parte(partes, 1);
        e.Municipio = parte(partes, 2);
        e.UF = parte(partes, 3);
        e.IBGE_Municipio = parte(partes, 4);
        lidos.push_back(e);
      }
    } else if (itens.size() <= 2 || !SameText(Trim(itens[2]), "Logradouro não encontrado")) {
      int n = 0;
      try {
        // Item 1 is the number of addresses. A text that is no number, or one too large for int,
        // is treated as an invalid answer.
        n = std::stoi(Trim(item(1)));
      } catch (const std::invalid_argument&) {
        throw EDAZoCEPException(kRespostaInvalida);
      } catch (const std::out_of_range&) {
        throw EDAZoCEPException(kRespostaInvalida);
      }
      // Addresses start at item 2, so a count of 2 reads items 2 and 3. A count larger than the
      // items present makes item() raise, and nothing is kept.
      for (int i = 2; i <= n + 1; ++i) {
        std::string texto = item(static_cast<size_t>(i));
        std::erase(texto, '\'');
        const std::vector<std::string> partes = Partes(texto, ',');
        // A CEP of zeros ends the list before the count is reached. Each address here starts with
        // its own CEP, so the other fields sit one position later than in the search by code.
        if (parte(partes, 0) == "00000000") break;
        TDAZoCEPEndereco e;
        e.CEP = parte(partes, 0);
        Logradouro(parte(partes, 1), e);
        e.Bairro = parte(partes, 2);
        e.Municipio = parte(partes, 3);
        e.UF = parte(partes, 4);
        e.IBGE_Municipio = parte(partes, 5);
        lidos.push_back(e);
      }
    }
    // Reached when the whole answer has been read without an exception.
    for (TDAZoCEPEndereco& e : lidos) fOwner.Enderecos().New() = e;
    BuscaEfetuada();
  }
};

class TDAZoWSCorreiosSIGEP : public TDAZoCEPWSClass {
 public:
  explicit TDAZoWSCorreiosSIGEP(TDAZoCEP& AOwner) : TDAZoCEPWSClass(AOwner) { AOwner.ParseText = false; }
  const char* ClassName() const override { return "TDAZoWSCorreiosSIGEP"; }
  void BuscarPorCEP(const std::string& ACEP) override {
    const std::string corpo =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:cli=\"http://cliente.bean.master.sigep.bsb.correios.com.br/\">"
        "<soapenv:Header/><soapenv:Body><cli:consultaCEP><cep>" +
        ACEP + "</cep></cli:consultaCEP></soapenv:Body></soapenv:Envelope>";
    try {
      fOwner.HTTPSend().Clear();
      fOwner.HTTPSend().Document = corpo;
      fOwner.HTTPSend().Headers.push_back("Content-Type: text/xml; charset=utf-8");
      fOwner.HTTPPost(URL());
    } catch (const std::exception& e) {
      // An unknown CEP arrives as a failed request with this phrase in its text. It is reduced to
      // the short message; other failures keep their full detail.
      const std::string mensagem = e.what();
      if (mensagem.find("CEP NAO ENCONTRADO") != std::string::npos) throw EDAZoCEPException("CEP NAO ENCONTRADO");
      throw EDAZoCEPException("Ocorreu o seguinte erro ao consumir o WebService dos correios:\r\n  - " + mensagem);
    }
    const std::string xml = SemQuebras(TextoDaResposta(fOwner));
    for (const std::string& retorno : Elementos(xml, "return")) {
      if (retorno.find("<cep>") == std::string::npos) continue;
      TDAZoCEPEndereco& e = fOwner.Enderecos().New();
      e.CEP = Tag(retorno, "cep");
      e.Logradouro = Tag(retorno, "end");
      e.Complemento = Tag(retorno, "complemento");
      // The second complement is added after a blank. When the first is empty the result starts
      // with that blank, which the Trim below removes.
      if (const std::string c2 = Tag(retorno, "complemento2"); !c2.empty()) e.Complemento += " " + c2;
      e.Complemento = Trim(e.Complemento);
      e.Bairro = Tag(retorno, "bairro");
      e.Municipio = Tag(retorno, "cidade");
      e.UF = Tag(retorno, "uf");
      // The answer's own fields give no IBGE code, so it takes a further query to another service,
      // made when the owner asks for it and a city is known.
      if (fOwner.PesquisarIBGE && !e.Municipio.empty()) e.IBGE_Municipio = CodigoIBGE(e.Municipio, e.UF);
    }
    BuscaEfetuada();
  }

 private:
  // The last city looked up and its code, so that neighbouring addresses of the same city do not
  // repeat the query. They last as long as this back-end object.
  std::string fUltimaCidade, fUltimoCodigo;

  std::string CodigoIBGE(const std::string& cidade, const std::string& uf) {
    if (cidade == fUltimaCidade) return fUltimoCodigo;
    TDAZoIBGE ibge;
    // The IBGE client is an object of its own and knows nothing of the owner's proxy; without
    // these lines its query would go out directly.
    ibge.SetProxyHost(fOwner.ProxyHost());
    ibge.SetProxyPort(fOwner.ProxyPort());
    ibge.SetProxyUser(fOwner.ProxyUser());
    ibge.SetProxyPass(fOwner.ProxyPass());
    fUltimaCidade = cidade;
    // The first match is taken. No match is stored as an empty code, so that the same city is not
    // asked for again.
    fUltimoCodigo = ibge.BuscarPorNome(cidade, uf, false) > 0 ? std::to_string(ibge.Cidades()[0]->CodMunicipio) : "";
    return fUltimoCodigo;
  }
};

class TDAZoWSDevMedia : public TDAZoCEPWSClass {
 public:
  using TDAZoCEPWSClass::TDAZoCEPWSClass;
  const char* ClassName() const override { return "TDAZoWSDevMedia"; }
  void BuscarPorCEP(const std::string& ACEP) override {
    ExigirChave();
    FCepBusca = ACEP;
    fOwner.HTTPGet(URL() + "?cep=" + ACEP + "&chave=" + Trim(fOwner.ChaveAcesso) + "&formato=xml");
    const std::string xml = TextoDaResposta(fOwner);
    const std::string resultado = Tag(xml, "resultado_txt");
    // Any other status text becomes the message of the exception. An unknown CEP therefore ends in
    // an exception here, not in a count of 0, and BuscaEfetuada is not called.
    if (resultado != "sucesso") throw EDAZoCEPException(resultado);
    TDAZoCEPEndereco& e = fOwner.Enderecos().New();
    e.CEP = FCepBusca;
    e.Tipo_Logradouro = Tag(xml, "tipo_logradouro");
    e.Logradouro = Tag(xml, "logradouro");
    e.Complemento = Tag(xml, "complemento");
    e.Bairro = Tag(xml, "bairro");
    e.Municipio = Tag(xml, "cidade");
    e.UF = Tag(xml, "uf");
    e.IBGE_Municipio = Tag(xml, "codigomunicipio");
    BuscaEfetuada();
  }
  void BuscarPorLogradouro(const std::string&, const std::string&, const std::string&, const std::string&,
                           const std::string&) override {
    throw EDAZoCEPException("Busca por Logradouro não disponível no site DevMedia.");
  }
};

class TDAZoWSViaCEP : public TDAZoCEPWSClass {
 public:
  explicit TDAZoWSViaCEP(TDAZoCEP& AOwner) : TDAZoCEPWSClass(AOwner) { AOwner.ParseText = true; }
  const char* ClassName() const override { return "TDAZoWSViaCEP"; }
  void BuscarPorCEP(const std::string& ACEP) override {
    // The code is joined directly to the configured address, which must end with the slash before
    // it. No access key is needed.
    fOwner.HTTPGet(URL() + ACEP + "/xml");
    Ler();
  }
  void BuscarPorLogradouro(const std::string& AMunicipio, const std::string&, const std::string& ALogradouro,
                           const std::string& AUF, const std::string&) override {
    if (Trim(AMunicipio).empty()) throw EDAZoCEPException("Munícipio deve ser informado.");
    if (Trim(ALogradouro).empty()) throw EDAZoCEPException("Logradouro deve ser informado.");
    if (Trim(AUF).empty()) throw EDAZoCEPException("UF deve ser informado.");
    // Accents and capitals are removed before AjustaParam, so "São Paulo" is passed on as "sao
    // paulo". The three values become path segments in the order state, city, street, which is why
    // none may be empty.
    auto parte = [](const std::string& t) { return TDAZoHTTP::AjustaParam(LowerCaseUtf8(RemoverAcentos(t))); };
    fOwner.HTTPGet(URL() + parte(AUF) + "/" + parte(AMunicipio) + "/" + parte(ALogradouro) + "/xml");
    Ler();
  }

 private:
  void Ler() {
    std::string xml = SemQuebras(TextoDaResposta(fOwner));
    xml = SubstituirTexto(SubstituirTexto(xml, "<enderecos>", ""), "</enderecos>", "");
    std::vector<std::string> enderecos = Elementos(xml, "endereco");
    // A search by CEP answers one address under the document's root.
    if (enderecos.empty()) enderecos.push_back(xml);
    for (const std::string& item : enderecos) {
      // An answer without a CEP adds nothing, so the search returns 0 without raising.
      if (item.find("<cep>") == std::string::npos) continue;
      TDAZoCEPEndereco& e = fOwner.Enderecos().New();
      e.CEP = Tag(item, "cep");
      e.Logradouro = Tag(item, "logradouro");
      e.Complemento = Tag(item, "complemento");
      e.Bairro = Tag(item, "bairro");
      // The city's tag differs from that of the other XML services in this code.
      e.Municipio = Tag(item, "localidade");
      e.UF = Tag(item, "uf");
      e.IBGE_Municipio = Tag(item, "ibge");
    }
    BuscaEfetuada();
  }
};

class TDAZoWSCEPAberto : public TDAZoCEPWSClass {
 public:
  explicit TDAZoWSCEPAberto(TDAZoCEP& AOwner) : TDAZoCEPWSClass(AOwner) { AOwner.ParseText = false; }
  const char* ClassName() const override { return "TDAZoWSCEPAberto"; }
  void BuscarPorCEP(const std::string& ACEP) override {
    // Used in place of ExigirChave, because its message tells the user how to obtain a key.
    Chave();
    if (ACEP.empty()) throw EDAZoCEPException("CEP deve ser informado");
    Pedir(URL() + "cep?cep=" + ACEP);
  }
  void BuscarPorLogradouro(const std::string& AMunicipio, const std::string&, const std::string& ALogradouro,
                           const std::string& AUF, const std::string& ABairro) override {
    Chave();
    if (Trim(AUF).empty()) throw EDAZoCEPException("UF deve ser informado.");
    if (Trim(AMunicipio).empty()) throw EDAZoCEPException("Munícipio deve ser informado.");
    std::string url = URL() + "address?" + "estado=" + TDAZoHTTP::AjustaParam(AUF) +
                      "&cidade=" + TDAZoHTTP::AjustaParam(AMunicipio);
    // State and city are required; district and street narrow the search only when given.
    if (!Trim(ABairro).empty()) url += "&bairro=" + TDAZoHTTP::AjustaParam(ABairro);
    if (!Trim(ALogradouro).empty()) url += "&logradouro=" + TDAZoHTTP::AjustaParam(ALogradouro);
    Pedir(url);
  }

 private:
  void Chave() const {
    if (Trim(fOwner.ChaveAcesso).empty())
      throw EDAZoCEPException(
          "O WebService CepAberto necessita de uma Chave de Acesso.\rAcesse o site, crie uma conta e pegue sua Chave "
          "de Acesso em APIKey!");
  }
  void Pedir(const std::string& url) {
    fOwner.HTTPSend().Clear();
    // The key travels in a header and not in the URL. It is added after Clear, which comes first
    // so that no header of an earlier request remains.
    fOwner.HTTPSend().Headers.push_back("Authorization: Token token=\"" + fOwner.ChaveAcesso + "\"");
    fOwner.HTTPMethod("GET", url);
    // With these arguments a text that is not JSON gives a discarded value instead of a parse
    // exception; the next line turns it into the usual message. An array is refused as well.
    const nlohmann::json json = nlohmann::json::parse(TextoDaResposta(fOwner), nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw EDAZoCEPException(kRespostaInvalida);
    TDAZoCEPEndereco& e = fOwner.Enderecos().New();
    e.CEP = JsonTexto(json, "cep");
    e.Bairro = JsonTexto(json, "bairro");
    e.Logradouro = JsonTexto(json, "logradouro");
    // City and state are nested objects. A missing one is replaced by an empty object, and
    // JsonTexto answers an empty text for one that is null, so neither case raises.
    const nlohmann::json cidade = json.contains("cidade") ? json["cidade"] : nlohmann::json::object();
    const nlohmann::json estado = json.contains("estado") ? json["estado"] : nlohmann::json::object();
    e.Municipio = JsonTexto(cidade, "nome");
    e.IBGE_Municipio = JsonTexto(cidade, "ibge");
    e.UF = JsonTexto(estado, "sigla");
    e.Latitude = JsonTexto(json, "latitude");
    e.Longitude = JsonTexto(json, "longitude");
    e.Altitude = JsonTexto(json, "altitude");
    BuscaEfetuada();
  }
};

class TDAZoWSWSCEP : public TDAZoCEPWSClass {
 public:
  explicit TDAZoWSWSCEP(TDAZoCEP& AOwner) : TDAZoCEPWSClass(AOwner) { AOwner.ParseText = false; }
  const char* ClassName() const override { return "TDAZoWSWSCEP"; }
  void BuscarPorCEP(const std::string& ACEP) override {
    if (Trim(fOwner.ChaveAcesso).empty())
      throw EDAZoCEPException("O WebService WSCEP necessita de uma Chave de Acesso.");
    if (ACEP.empty()) throw EDAZoCEPException("CEP deve ser informado");
    fOwner.HTTPGet(URL() + "/cep?key=" + TDAZoHTTP::AjustaParam(fOwner.ChaveAcesso) + "&val=" + ACEP);
    std::string xml = SemQuebras(TextoDaResposta(fOwner));
    // The root shares its name with the address element.
    if (const size_t raiz = xml.find("<cep>"); raiz != std::string::npos) {
      // The first "<cep>" and the last "</cep>" are the root's pair. Once renamed,
      // "<cep><cep>01305000</cep></cep>" reads "<resposta><cep>01305000</cep></resposta>" and the
      // inner tag can be found. The 5 and 6 are the lengths of the two tags replaced.
      xml.replace(raiz, 5, "<resposta>");
      if (const size_t fim = xml.rfind("</cep>"); fim != std::string::npos) xml.replace(fim, 6, "</resposta>");
    }
    const std::string item = ConteudoTagXML(xml, "resposta");
    // Without the inner element there is no address, and the list stays empty.
    if (item.find("<cep>") != std::string::npos) {
      TDAZoCEPEndereco& e = fOwner.Enderecos().New();
      e.CEP = Tag(item, "cep");
      e.Logradouro = Tag(item, "logradouro");
      e.Bairro = Tag(item, "bairro");
      e.Municipio = Tag(item, "cidade");
      e.UF = Tag(item, "uf");
      e.IBGE_Municipio = Tag(item, "cod_ibge_municipio");
      e.Altitude = Tag(item, "alt");
      e.Latitude = Tag(item, "lat");
      e.Longitude = Tag(item, "lng");
    }
    BuscaEfetuada();
  }
};

// Creates the back-end of a service. Two values share the SIGEP class; wsNenhum, and a value
// without a case, get the base class, whose searches raise. A new service needs its case here, or
// it ends there too.
std::unique_ptr<TDAZoCEPWSClass> CriarWS(TDAZoCEPWebService ws, TDAZoCEP& owner) {
  using W = TDAZoCEPWebService;
  switch (ws) {
    case W::wsBuscarCep: return std::make_unique<TDAZoWSBuscarCEP>(owner);
    case W::wsCepLivre: return std::make_unique<TDAZoWSCEPLivre>(owner);
    case W::wsRepublicaVirtual: return std::make_unique<TDAZoWSRepublicaVirtual>(owner);
    case W::wsBases4you: return std::make_unique<TDAZoWSBases4you>(owner);
    case W::wsRNSolucoes: return std::make_unique<TDAZoWSRNSolucoes>(owner);
    case W::wsKingHost: return std::make_unique<TDAZoWSKingHost>(owner);
    case W::wsByJG: return std::make_unique<TDAZoWSByJG>(owner);
    case W::wsCorreios:
    case W::wsCorreiosSIGEP: return std::make_unique<TDAZoWSCorreiosSIGEP>(owner);
    case W::wsDevMedia: return std::make_unique<TDAZoWSDevMedia>(owner);
    case W::wsViaCep: return std::make_unique<TDAZoWSViaCEP>(owner);
    case W::wsCepAberto: return std::make_unique<TDAZoWSCEPAberto>(owner);
    case W::wsWSCep: return std::make_unique<TDAZoWSWSCEP>(owner);
    case W::wsNenhum: break;
  }
  return std::make_unique<TDAZoCEPWSClass>(owner);
}

}  // namespace

TDAZoCEPEndereco& TDAZoCEPEnderecos::New() {
  // Each address is allocated on its own, so a reference returned earlier stays valid while the
  // list grows.
  fItens.push_back(std::make_unique<TDAZoCEPEndereco>());
  return *fItens.back();
}

// The base versions stand for what a service cannot do: a back-end overrides the searches it
// supports, and the rest raise with its class name. A search by street with TDAZoWSBases4you ends
// here, for instance.
void TDAZoCEPWSClass::BuscarPorCEP(const std::string&) {
  throw EDAZoCEPException(std::string("WebService ") + ClassName() + " não implementa o método: BuscarPorCEP");
}

void TDAZoCEPWSClass::BuscarPorLogradouro(const std::string&, const std::string&, const std::string&,
                                          const std::string&, const std::string&) {
  throw EDAZoCEPException(std::string("WebService ") + ClassName() + " não implementa o método: BuscarPorLogradouro");
}

// The address comes from the owner as it is; the back-ends append their path or query to it, so
// its ending must suit the chosen service.
std::string TDAZoCEPWSClass::URL() const { return fOwner.EnderecoServico; }

// Runs the caller's handler, if there is one, after the answer was read. It also runs when nothing
// was found, and an exception from it passes through the search.
void TDAZoCEPWSClass::BuscaEfetuada() {
  if (fOwner.OnBuscaEfetuada) fOwner.OnBuscaEfetuada(*this);
}

void TDAZoCEPWSClass::ExigirChave() const {
  if (Trim(fOwner.ChaveAcesso).empty()) throw EDAZoCEPException("Chave de acesso não informada.");
}

void TDAZoCEPWSClass::ExigirConta() const {
  if (Trim(fOwner.Usuario).empty()) throw EDAZoCEPException("Usuario não informado.");
  if (Trim(fOwner.Senha).empty()) throw EDAZoCEPException("Senha não informada.");
}

// Starts with the base back-end, so that a search before SetWebService raises a message instead of
// meeting a null pointer.
TDAZoCEP::TDAZoCEP() : fWS(CriarWS(TDAZoCEPWebService::wsNenhum, *this)) {}

TDAZoCEP::~TDAZoCEP() = default;

void TDAZoCEP::SetWebService(TDAZoCEPWebService value) {
  // The same service again keeps the present back-end and what it remembers.
  if (value == fWebService) return;
  // The new back-end is built before anything is replaced: if that raises, the old one and its
  // value stay together.
  fWS = CriarWS(value, *this);
  fWebService = value;
}

int TDAZoCEP::BuscarPorCEP(const std::string& ACEP) {
  fEnderecos.Clear();
  // Punctuation is dropped, so "01305-000" is searched as "01305000". Emptiness is the one check
  // made; the number of digits is not tested.
  const std::string cep = Trim(ApenasDigitos(ACEP));
  if (cep.empty()) throw EDAZoCEPException("CEP deve ser informado");
  try {
    fWS->BuscarPorCEP(cep);
  } catch (...) {
    // A back-end may have added addresses before it failed, or the event handler may have raised
    // after a complete read. Clearing again keeps a failed search from leaving a partial list.
    fEnderecos.Clear();
    throw;
  }
  return fEnderecos.Count();
}

int TDAZoCEP::BuscarPorLogradouro(const std::string& AMunicipio, const std::string& ATipo_Logradouro,
                                  const std::string& ALogradouro, const std::string& AUF, const std::string& ABairro) {
  fEnderecos.Clear();
  try {
    // The texts are passed on unchecked, because the required fields differ between services and
    // each back-end tests its own.
    fWS->BuscarPorLogradouro(AMunicipio, ATipo_Logradouro, ALogradouro, AUF, ABairro);
  } catch (...) {
    fEnderecos.Clear();
    throw;
  }
  return fEnderecos.Count();
}
