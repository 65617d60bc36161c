#pragma once
// SendSpedFile: the upload of one period archive to the vendor's file service. The service (setting
// InfoGeral/url, https only) first answers the upload address; the archive then goes there with the company's
// CNPJ and the competence scrambled as the service expects (settings InfoGeral/sped_alfabeto and
// InfoGeral/sped_chave).
#include <string>

#include "persistence/result_records.h"

namespace db {
class TConnection;
}

// The settings of the scrambling of p1 and p2, with the values the service was built with.
constexpr int kAlfabetoEnvioSped = 0;
constexpr int kChaveEnvioSped = 1234;

// competencia as "mm/yyyy". Success: HasError false and Value true; every failure leaves the reason in Mensage.
// Nothing is raised. arquivoCA: PEM roots trusted for the service; empty: the system store.
void SendSpedFile(const std::string& arquivo, const std::string& competencia, db::TConnection& conexao,
                  TReturnBoolean& result, const std::string& arquivoCA = "");
