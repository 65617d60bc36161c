# A shop's day on the real program, step by step; run by scripts/day, which starts the database, the SEFAZ
# simulator, the X server and the accessibility bus and passes them in the environment.
# VELMORA_DAY_PASSOS="1-6,9" runs only those steps (by their number in PASSOS); VELMORA_DAY_ESPERAR=1 keeps the
# program running after the last step until the file "continuar" appears in the day's folder, whose
# "ambiente.sh" then holds what another process needs to drive the same program.
import os
import re
import subprocess
import sys
import time
import traceback

import day_balcao
from day_arquivos import arquivos_fiscais, exportacao_contabil
from day_contexto import (CNPJ, ENVIADAS, IMPRESSORA, RETORNO, SENHA_NOVA, abrir_configuracoes, bin_,
                          caminho_no_dialogo, conferir, db, esperar, estado, home, log, p, tela, tmp)
from day_driver import Atspi, Falha, chave_nfe, senha_do_dia
import day_nfe
from day_relatorios import dois_relatorios


# --- the steps, in a shop's order


def inicio_login_senha():
    """First start on an empty folder and database, login, change of the initial password."""
    estado.proc = subprocess.Popen([bin_, "--home", home], stdout=open(log, "w"), stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL)
    p.achar("text", "Login:", segundos=300)
    conferir(db.numero("SELECT COUNT(*) FROM acesso_operadores") == 1, "a primeira partida não criou o operador")
    tela("01-login")
    # A wrong password first: refused, nobody logged in.
    p.preencher(p.achar("text", "Login:"), "qelvir")
    p.preencher(p.achar("password text", "Senha:"), "errada")
    p.clicar_botao("Entrar")
    p.fechar_mensagem("")  # whatever the refusal says, it is a message box
    conferir(db.numero("SELECT COUNT(*) FROM acesso_logados") == 0, "uma senha errada deixou entrar")
    p.preencher(p.achar("password text", "Senha:"), "qelvir")
    p.clicar_botao("Entrar")
    esperar(30, "o login gravado em acesso_logados",
            lambda: db.numero("SELECT COUNT(*) FROM acesso_logados") >= 1)
    hash_antes = db.valor("SELECT senha FROM acesso_operadores WHERE login = 'qelvir'")
    # Acesso › Trocar Senha: first a confirmation that does not match, then the right one.
    p.menu("Acesso", "Trocar Senha")
    w = p.janela("Trocar Senha")
    p.preencher(p.achar("password text", "Senha atual:", raiz=w), "qelvir")
    p.preencher(p.achar("password text", "Nova senha:", raiz=w), SENHA_NOVA)
    p.preencher(p.achar("password text", "Repita a nova senha:", raiz=w), SENHA_NOVA + "x")
    tela("02-trocar-senha")
    p.clicar_botao("OK", raiz=w)
    p.fechar_mensagem("não conferem")
    conferir(db.valor("SELECT senha FROM acesso_operadores WHERE login = 'qelvir'") == hash_antes,
             "uma confirmação diferente trocou a senha")
    # A refused change empties the three fields.
    p.preencher(p.achar("password text", "Senha atual:", raiz=w), "qelvir")
    p.preencher(p.achar("password text", "Nova senha:", raiz=w), SENHA_NOVA)
    p.preencher(p.achar("password text", "Repita a nova senha:", raiz=w), SENHA_NOVA)
    p.clicar_botao("OK", raiz=w)
    p.fechar_mensagem("alterada")
    conferir(db.valor("SELECT senha FROM acesso_operadores WHERE login = 'qelvir'") != hash_antes,
             "a senha nova não foi gravada")
    conferir("qelvir" not in db.valor("SELECT senha FROM acesso_operadores WHERE login = 'qelvir'"),
             "a senha está gravada às claras")


def empresa_e_configuracoes():
    """Manutenção › Configurações (support code of the day): the company, NF-e/NFC-e, the receipt printer."""
    p.menu("Manutenção", "Configurações")
    d = p.janela("Configurações")
    # A wrong support code first: refused, the window stays shut.
    p.preencher(p.achar("password text", raiz=d), "000000" if senha_do_dia() != "000000" else "111111")
    p.clicar_botao("Ok", raiz=d)
    p.fechar_mensagem("Somente o suporte")
    w = abrir_configuracoes()
    for rotulo, valor in (("Razão Social", "Loja Exemplo Ltda"), ("Nome Fantasia", "Loja Exemplo"),
                          ("CNPJ", "11.222.333/0001-00"), ("Ins. Estadual", "110042490114"),
                          ("Telefone", "1133334444"), ("Bairro", "Centro"), ("Logradouro", "Rua Direita"),
                          ("Numero", "100"), ("CEP", "01001000"), ("E-mail", "loja@example.com")):
        p.preencher(p.achar("text", rotulo, raiz=w), valor)
    p.clicar_botao("Selecionar cidade", raiz=w)
    _buscar_na_lista("Lista auxiliar de Cidades", "SAO PAULO", "São Paulo")
    p.escolher(p.apos_rotulo("Código de Regime Tributário", papel="combo box", raiz=w), "[3]")
    # The accountant, whom the SPED files name.
    p.aba("Contador", raiz=w)
    for rotulo, valor in (("Nome", "Ana Contadora"), ("CPF", "11144477735"), ("CRC", "1SP123456"),
                          ("CNPJ do Escritório", "11444777000161"), ("Telefone", "1133335555"),
                          ("E-mail", "contador@example.com"), ("Bairro", "Centro"), ("Logradouro", "Rua Nova"),
                          ("Número", "200"), ("CEP", "01002000")):
        p.preencher(p.achar("text", rotulo, raiz=w), valor)
    p.clicar_botao("Selecionar cidade", raiz=w)
    _buscar_na_lista("Lista auxiliar de Cidades", "SAO PAULO", "São Paulo")
    p.aba("Geral", raiz=w)
    p.preencher(p.achar("text", "Whatsapp suporte:", raiz=w), "11999998888")
    p.aba("NF-e/ NFC-e/ MDF-e", raiz=w)
    p.escolher(p.apos_rotulo("Ambiente", papel="combo box", raiz=w), "[2] Homologação")
    enviadas, retorno = ENVIADAS, RETORNO
    # The notes' folders are the installer's to make: the window takes a path, the emission wants the folder there.
    for pasta in (enviadas, retorno):
        os.makedirs(pasta, exist_ok=True)
    p.preencher(p.apos_rotulo("Enviadas", raiz=w), enviadas + "/")
    p.preencher(p.apos_rotulo("Retorno", raiz=w), retorno + "/")
    p.marcar(p.achar("check box", "Usar NFC-e", raiz=w))
    p.preencher(p.achar("password text", "CSC", raiz=w), "CSC-DE-TESTE-0001")
    p.preencher(p.achar("text", "Id Token", raiz=w), "000001")
    p.escolher(p.apos_rotulo("Natureza de Operação", papel="combo box", raiz=w), "VENDA")
    p.aba("MINI-IMPRESSORA", raiz=w)
    p.escolher(p.apos_rotulo("Fabricante", papel="combo box", raiz=w), "[4] Epson POS")
    porta = p.apos_rotulo("Porta", papel="text", raiz=w)
    p.preencher(porta, IMPRESSORA)
    tela("03-configuracoes")
    # The wrong CNPJ typed above: refused, no company row written.
    p.clicar_botao("Salvar", raiz=w)
    p.fechar_mensagem("CNPJ")
    conferir(db.numero("SELECT COUNT(*) FROM empresa WHERE razaoSocial LIKE 'LOJA EXEMPLO%'") == 0,
             "um CNPJ inválido foi gravado")
    p.aba("Cadastro da Empresa", raiz=w)
    p.preencher(p.achar("text", "CNPJ", raiz=w), CNPJ)
    p.clicar_botao("Salvar", raiz=w)
    p.fechar_mensagem("CRT", botao="Sim")
    esperar(30, "a empresa gravada",
            lambda: db.numero("SELECT COUNT(*) FROM empresa WHERE cnpj = '11222333000181'") == 1)
    p.fechar_mensagem("") if p.existe("alert") else None
    linha = db.valor("SELECT CONCAT_WS('|', razaoSocial, uf, codCidade, crt, ambiente, idToken) FROM empresa")
    conferir(linha == "LOJA EXEMPLO LTDA|SP|3550308|3|2|000001", f"a empresa gravada está errada: {linha}")
    conferir(db.valor("SELECT valor FROM configuracoes WHERE grupo = 'NFCE' AND chave = 'ATIVADO'") == "True",
             "o NFC-e não ficou ligado")
    pastas = db.valor("SELECT CONCAT_WS('|', enviadas, retorno) FROM empresa")
    conferir(pastas == f"{enviadas}/|{retorno}/", f"as pastas da NF-e gravadas estão erradas: {pastas}")
    cfg = open(os.path.join(home, "VLMR.cfg"), errors="replace").read()
    conferir(f"porta={IMPRESSORA}" in cfg and "fabricante=4" in cfg,
             "a impressora de cupons não foi gravada no arquivo de configurações")
    csc = db.valor("SELECT csc FROM empresa")
    conferir(csc and "CSC-DE-TESTE" not in csc, f"o CSC está gravado às claras: {csc}")


def certificado_do_simulador():
    """Manutenção › Configurações Livres › NFe: the taxpayer certificate (A1 file and its password) that signs the
    notes; the trial certificate of the SEFAZ simulator stands in for the one a shop buys."""
    sefaz = os.environ["VELMORA_DAY_SEFAZ"]
    pfx = os.path.join(sefaz, "certificado-teste.pfx")
    senha = open(os.path.join(sefaz, "certificado-teste.senha")).read().strip()
    p.menu("Manutenção", "Configurações Livres")
    w = p.janela("Configurações")
    p.aba("NFe", raiz=w)
    p.aba("Certificado A1", raiz=w)
    p.preencher(p.apos_rotulo("Caminho", raiz=w), pfx)
    p.preencher(p.achar("password text", "Senha", raiz=w), senha)
    tela("03b-certificado")
    p.clicar_botao("Salvar", raiz=w)
    esperar(30, "o certificado gravado nas configurações", lambda: db.valor(
        "SELECT valor FROM configuracoes WHERE grupo = 'NFe' AND chave = 'CaminhoCertificado'") == pfx)
    conferir(db.valor("SELECT valor FROM configuracoes WHERE grupo = 'NFe' AND chave = 'TipoCertificado'") == "0",
             "o certificado A1 não ficou escolhido")
    guardada = db.valor("SELECT valor FROM configuracoes WHERE grupo = 'NFe' AND chave = 'SenhaCertificado'")
    conferir(guardada and senha not in guardada, f"a senha do certificado está gravada às claras: {guardada}")


def _ficha_pessoa(grupo, fisica, doc, rg, nome, fantasia):
    w = p.janela("Ficha de Pessoas")
    if grupo:
        p.marcar(p.achar("check box", grupo, raiz=w))
    p.clicar(p.achar("radio button", "Física" if fisica else "Jurídica", raiz=w))
    for rotulo, valor in (("CPF / CNPJ", doc), ("RG / IE", rg), ("Razão Social", nome),
                          ("Nome Fantasia", fantasia), ("Fone", "1132221111"), ("CEP", "01003000"),
                          ("Bairro", "Centro"), ("Logradouro", "Rua Tres"), ("Número", "30")):
        p.preencher(p.achar("text", rotulo, raiz=w), valor)
    # The lookup button right of Cidade.
    botoes = sorted((b for b in p.todos(w, "push button") if not b.get_name()), key=lambda b: p.centro(b)[0])
    p.clicar(botoes[-1])
    _buscar_na_lista("Lista auxiliar de Cidades", "SAO PAULO", "São Paulo")
    return w


def fornecedor_e_cliente():
    """Cadastro › Pessoas › Adicionar: a supplier (company) and a customer (person)."""
    p.menu("Cadastro", "Pessoas")
    lista = p.janela("Lista de Pessoas")
    p.clicar_botao("Adicionar", raiz=lista)
    # First without saying what the person is to the shop (supplier, customer...): refused, nothing written.
    # (A wrong CNPJ is saved while InfoGeral/NaoExigirCpfCnpj is on, as the first start leaves it.)
    w = _ficha_pessoa("", False, "04252011000110", "", "Distribuidora Sul Ltda", "Sul")
    tela("04-pessoa-fornecedor")
    p.clicar_botao("Salvar", raiz=w)
    p.fechar_mensagem("grupo de pessoas")
    conferir(db.numero("SELECT COUNT(*) FROM pessoas WHERE razaoSocial LIKE 'DISTRIBUIDORA SUL%'") == 0,
             "uma pessoa sem grupo foi gravada")
    p.marcar(p.achar("check box", "Fornecedor", raiz=w))
    p.clicar_botao("Salvar", raiz=w)
    esperar(30, "o fornecedor gravado", lambda: db.numero(
        "SELECT COUNT(*) FROM pessoas WHERE cpfCnpj IN ('04252011000110', '04.252.011/0001-10')"
        " AND tpFornecedor = 'S'") == 1)
    p.fechar_mensagem("outro registro", botao="Sim")
    w = _ficha_pessoa("Cliente", True, "52998224725", "123456789", "Maria da Silva", "Maria")
    p.clicar_botao("Salvar", raiz=w)
    esperar(30, "o cliente gravado", lambda: db.numero(
        "SELECT COUNT(*) FROM pessoas WHERE cpfCnpj IN ('52998224725', '529.982.247-25')"
        " AND tpCliente = 'S' AND tipo = 'F' AND codCidade = 3550308") == 1)
    p.fechar_mensagem("outro registro", botao="Não")
    tela("05-pessoas")
    lista = p.janela("Lista de Pessoas")
    p.clicar_botao("Sair", raiz=lista)


def _escolher_na_lista(w, rotulo, titulo, celula):
    p.clicar(p.apos_rotulo(rotulo, papel="push button", raiz=w))
    lista = p.janela(titulo)
    p.clicar(p.achar("table cell", celula, raiz=lista))
    p.clicar_botao("Ok e Sair", raiz=lista)


def _buscar_na_lista(titulo, busca, celula, rotulo=None, w=None):
    """A lookup over a shipped reference table: the text typed on the grid finds the row."""
    if rotulo:
        p.clicar(p.apos_rotulo(rotulo, papel="push button", raiz=w))
    lista = p.janela(titulo)
    tabela = p.achar("table", raiz=lista)
    p.clicar(tabela)
    p.digitar(busca)

    # The list of thousands of rows narrows to the rows found, the first one chosen; its cells are read through
    # the table itself, as the accessible children of so long a list lag behind.
    def achou():
        if Atspi.Table.get_n_rows(tabela) > 20:
            return False
        linha = [Atspi.Table.get_accessible_at(tabela, 0, c) for c in range(Atspi.Table.get_n_columns(tabela))]
        return any(c is not None and c.get_name() == celula for c in linha)
    esperar(30, f"{celula} na {titulo} depois de digitar {busca}", achou)
    p.clicar_botao("Ok e Sair", raiz=lista)


def _ficha_produto(nome, unidade, compra, venda, ncm, com_grupo=True):
    w = p.janela("Ficha de Produtos")
    p.aba("Geral", raiz=w)
    p.clicar(p.achar("radio button", "Ativo", raiz=w))
    p.preencher(p.achar("text", "Nome", raiz=w), nome)
    if com_grupo:
        _escolher_na_lista(w, "Grupo", "Lista auxiliar de Grupos de Produtos", "GERAL")
    p.preencher(p.achar("text", "Val. Compra", raiz=w), compra)
    p.preencher(p.achar("text", "Val. Venda", raiz=w), venda)
    _buscar_na_lista("Lista auxiliar de NCM", ncm, ncm, rotulo="NCM", w=w)
    p.escolher(p.apos_rotulo("Unidade", papel="combo box", raiz=w), unidade)
    _impostos_produto(w)
    return w


def _impostos_produto(w):
    # Choosing the group brings its tax rules: the product's own come after it.
    p.aba("Imp. Saída", raiz=w)
    for rotulo, codigo in (("Origem da Saida", "[0]"), ("CST ICMS", "[00]"), ("CST PIS", "[01]"),
                           ("CST COFINS", "[01]"), ("CST IPI", "[53]")):
        p.escolher(p.apos_rotulo(rotulo, papel="combo box", raiz=w), codigo)
    p.preencher(p.apos_rotulo("% ICMS", raiz=w), "18")
    p.clicar(p.apos_rotulo("CFOP", papel="push button", raiz=w))
    lista = p.janela("Lista auxiliar de CFOPs")
    p.clicar(p.achar("table cell", "5102", raiz=lista))
    p.clicar_botao("Ok e Sair", raiz=lista)
    p.aba("Imp. Entrada", raiz=w)
    for rotulo, codigo in (("Origem Venda", "[0]"), ("CST ICMS", "[00]"), ("CST PIS", "[50]"),
                           ("CST COFINS", "[50]"), ("CST IPI", "[03]")):
        p.escolher(p.apos_rotulo(rotulo, papel="combo box", raiz=w), codigo)


def dois_produtos():
    """Cadastro › Produtos › Adicionar: a pen sold by the unit and a cheese sold by weight."""
    p.menu("Cadastro", "Produtos")
    lista = p.janela("Lista de Produtos")
    p.clicar_botao("Adicionar", raiz=lista)
    w = p.janela("Ficha de Produtos")
    # A negative price: the field takes no minus sign.
    campo = p.achar("text", "Val. Venda", raiz=w)
    p.clicar(campo)
    p.digitar("-4,50")
    conferir("-" not in p.texto(campo), f"o preço de venda aceitou um valor negativo: {p.texto(campo)}")
    # No group chosen: refused with a message, nothing written.
    w = _ficha_produto("Caneta azul", "[UN]", "2,00", "4,50", "96081000", com_grupo=False)
    p.clicar_botao("Salvar", raiz=w)
    p.fechar_mensagem("Grupo")
    conferir(db.numero("SELECT COUNT(*) FROM produtos") == 0, "um produto sem grupo foi gravado")
    p.aba("Geral", raiz=w)
    _escolher_na_lista(w, "Grupo", "Lista auxiliar de Grupos de Produtos", "GERAL")
    _impostos_produto(w)
    tela("06-produto")
    p.clicar_botao("Salvar", raiz=w)
    p.fechar_mensagem("outro registro", botao="Sim")
    _ficha_produto("Queijo minas", "[KG]", "20,00", "39,90", "04069090")
    p.clicar_botao("Salvar", raiz=p.janela("Ficha de Produtos"))
    p.fechar_mensagem("outro registro", botao="Não")
    linhas = db.valor("SELECT GROUP_CONCAT(CONCAT_WS('|', nome, un, valVenda, status) ORDER BY nome SEPARATOR ';')"
                      " FROM produtos")
    conferir(linhas == "CANETA AZUL|UN|4.500|A;QUEIJO MINAS|KG|39.900|A", f"os produtos gravados: {linhas}")
    p.clicar_botao("Sair", raiz=p.janela("Lista de Produtos"))


def entrada_digitada():
    """Estoque › Entrada no Estoque › Adicionar: the supp