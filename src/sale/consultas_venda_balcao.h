#pragma once
// What the counter-sale window asks of the database and the services besides items and the finish: the lookup
// lists of stored sales, customers and cities (their queries, shown through the program's chooser), holding a
// sale and the SEFAZ status check when the window opens. Plain C++: the window shows what comes back.
#include <cstdint>
#include <optional>
#include <string>

#include "persistence/result_records.h"
#include "sale/escolha.h"

class TVenda;

namespace db {
class TConnection;
}

// The stored sales of status "A" or "V", their type shown as "ESPERA", "NORMAL" or "PET"; the hidden idVenda
// is the chosen key.
TPedidoEscolha ListaVendas(db::TConnection& conexao);
// The active customers: the one of that key (a bound number), or every one the operator's search finds.
TPedidoEscolha ListaClientes(db::TConnection& conexao, std::optional<int32_t> chave);
// The cities of that state, searched by name.
TPedidoEscolha ListaCidades(db::TConnection& conexao, const std::string& uf);

// The customer key typed after the letter "E": nothing for an empty text; a text that is no whole number above
// 0 is a key no customer has (-1).
std::optional<int32_t> ChaveClienteDigitada(const std::string& texto);

// Holds the sale: type "ESP", today and now, status open, the typed name and the digits of the typed CPF/CNPJ
// in its customer; then the facade's Gravar, whose answer comes back. Nothing commits.
TReturnBoolean GravarVendaEspera(TVenda& venda, const std::string& nome, const std::string& cpfCnpj);

// With NFCe/ativado, the NF-e emitter's service status: the text to show when the service answered with an
// error ("Erro ao verificar comunicação com o servidor da Sefaz." CR + its text); empty otherwise, and for any
// failure on the way.
std::string VerificarStatusSefaz(db::TConnection& conexao);
