/*
 * Validates XML against an XSD and turns each libxml2 complaint into one line of text.
 * ValidarSchema finds the schema file, takes its compiled form from a process-wide cache or
 * compiles it, then parses and validates the document. Both stages report through the same
 * callback into the caller's list.
 */
#include "support/schema_validation.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace testsupport {

namespace {

void Juntar(void* contexto, const xmlError* erro) {
  auto* mensagens = static_cast<std::vector<std::string>*>(contexto);
  // libxml2 ends its messages with a line break, trimmed here so that each entry stays one line.
  std::string texto = erro->message != nullptr ? erro->message : "?";
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.pop_back();
  mensagens->push_back("linha " + std::to_string(erro->line) + ": " + texto);
}

// The handler's signature changed between libxml2 versions (const or not).
template <class E>
void JuntarErro(void* contexto, E* erro) {
  // E is deduced from the handler type libxml2 expects, so either signature compiles.
  Juntar(contexto, erro);
}

struct TSchemas {
  std::mutex guarda;
  std::map<std::string, xmlSchemaPtr> compilados;
  ~TSchemas() {
    for (auto& [nome, schema] : compilados) xmlSchemaFree(schema);
  }
};

TSchemas& Schemas() {
  static TSchemas schemas;
  return schemas;
}

}  // namespace

std::string PastaSchemasNFe() {
  // A variable set to empty counts as unset.
  if (const char* pasta = std::getenv("VELMORA_NFE_SCHEMAS"); pasta != nullptr && *pasta != '\0') return pasta;
  return std::string(VELMORA_SOURCE_DIR) + "/schemas/nfe/PL_009_V4";
}

std::vector<std::string> ValidarSchema(const std::string& xml, const std::string& arquivoSchema) {
  std::vector<std::string> mensagens;
  const std::string caminho =
      !arquivoSchema.empty() && arquivoSchema.front() == '/' ? arquivoSchema : PastaSchemasNFe() + "/" + arquivoSchema;
  if (!std::filesystem::is_regular_file(caminho)) return {"schema não encontrado: " + caminho};

  TSchemas& schemas = Schemas();
  // Held until return, so validations run one at a time as well as compilations.
  std::lock_guard lock(schemas.guarda);
  xmlSchemaPtr& schema = schemas.compilados[caminho];
  if (schema == nullptr) {
    xmlSchemaParserCtxtPtr leitor = xmlSchemaNewParserCtxt(caminho.c_str());
    xmlSchemaSetParserStructuredErrors(leitor, JuntarErro, &mensagens);
    schema = xmlSchemaParse(leitor);
    xmlSchemaFreeParserCtxt(leitor);
    if (schema == nullptr) {
      // The lookup above inserted a null entry; removing it leaves only compiled schemas in the
      // cache, and a later call tries again.
      schemas.compilados.erase(caminho);
      mensagens.push_back("schema não compilou: " + caminho);
      return mensagens;
    }
  }
  xmlDocPtr documento = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "documento.xml", "UTF-8",
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (documento == nullptr) return {"o texto não é XML bem formado"};
  xmlSchemaValidCtxtPtr validador = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(validador, JuntarErro, &mensagens);
  const int resultado = xmlSchemaValidateDoc(validador, documento);
  xmlSchemaFreeValidCtxt(validador);
  xmlFreeDoc(documento);
  // A failure that gave no message still needs an entry, since an empty list means valid.
  if (resultado != 0 && mensagens.empty()) mensagens.push_back("inválido (código " + std::to_string(resultado) + ")");
  return mensagens;
}

}  // namespace testsupport
