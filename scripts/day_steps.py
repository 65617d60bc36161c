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
                          caminho_no_dialogo, conferir, db, escolher_pasta, esperar, estado, hoje_da_loja, home, log,
                          p, tela, tmp)
from day_driver import Atspi, Falha, Pausa, _mostrado, ate, chave_nfe, senha_do_dia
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
    # The window proposes the notes' folders under the program folder; the day's are elsewhere, not made yet: the
    # save offers to make them.
    for rotulo, proposta in (("Enviadas", "NFe/Enviadas/"), ("Retorno", "NFe/Retorno/")):
        mostrada = p.texto(p.apos_rotulo(rotulo, raiz=w))
        conferir(mostrada == os.path.join(home, proposta), f"a pasta proposta em {rotulo!r} é {mostrada!r}")
    p.preencher(p.apos_rotulo("Enviadas", raiz=w), enviadas + "/")
    p.preencher(p.apos_rotulo("Retorno", raiz=w), retorno + "/")
    p.marcar(p.achar("check box", "Usar NFC-e", raiz=w))
    p.preencher(p.achar("password text", "CSC", raiz=w), "CSC-DE-TESTE-0001")
    p.preencher(p.achar("text", "Id Token", raiz=w), "000001")
    p.escolher(p.apos_rotulo("Natureza de Operação", papel="combo box", raiz=w), "VENDA")
    p.aba("MINI-IMPRESSORA", raiz=w)
    p.escolher(p.apos_rotulo("Fabricante", papel="combo box", raiz=w), "[4] Epson POS")
    # The wrong CNPJ typed above: refused, no company row written.
    p.clicar_botao("Salvar", raiz=w)
    p.fechar_mensagem("CNPJ")
    conferir(db.numero("SELECT COUNT(*) FROM empresa WHERE razaoSocial LIKE 'LOJA EXEMPLO%'") == 0,
             "um CNPJ inválido foi gravado")
    p.aba("Cadastro da Empresa", raiz=w)
    p.preencher(p.achar("text", "CNPJ", raiz=w), CNPJ)
    # The receipt printer writes to a file: its path typed as the port, and the window saved straight away, with
    # no Enter or Tab after it, as a user does.
    p.aba("MINI-IMPRESSORA", raiz=w)
    p.preencher(p.apos_rotulo("Porta", papel="text", raiz=w), IMPRESSORA)
    tela("03-configuracoes")
    p.clicar_botao("Salvar", raiz=w)
    for pasta in (enviadas, retorno):
        p.fechar_mensagem(pasta + "/ não existe", botao="Sim")
    p.fechar_mensagem("CRT", botao="Sim")
    esperar(30, "a empresa gravada",
            lambda: db.numero("SELECT COUNT(*) FROM empresa WHERE cnpj = '11222333000181'") == 1)
    p.fechar_mensagem("") if p.alertas() else None
    linha = db.valor("SELECT CONCAT_WS('|', razaoSocial, uf, codCidade, crt, ambiente, idToken) FROM empresa")
    conferir(linha == "LOJA EXEMPLO LTDA|SP|3550308|3|2|000001", f"a empresa gravada está errada: {linha}")
    conferir(db.valor("SELECT valor FROM configuracoes WHERE grupo = 'NFCE' AND chave = 'ATIVADO'") == "True",
             "o NFC-e não ficou ligado")
    pastas = db.valor("SELECT CONCAT_WS('|', enviadas, retorno) FROM empresa")
    conferir(pastas == f"{enviadas}/|{retorno}/", f"as pastas da NF-e gravadas estão erradas: {pastas}")
    conferir(os.path.isdir(enviadas) and os.path.isdir(retorno), "as pastas da NF-e não foram criadas")
    cfg = open(os.path.join(home, "VLMR.cfg"), errors="replace").read()
    portas = re.findall(r"(?m)^porta=(.*)$", cfg)
    conferir(IMPRESSORA in portas and "fabricante=4" in cfg,
             f"a impressora de cupons não foi gravada no arquivo de configurações (porta: {portas})")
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
        if rotulo == "CPF / CNPJ" and not fisica:
            # Leaving a company's CNPJ while it has no name looks the company up, and the trial installation has
            # no look-up service set: the program says so.
            p.clicar(p.achar("text", "RG / IE", raiz=w))
            p.fechar_mensagem("consulta de CNPJ")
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

    # The list of thousands of rows narrows to the rows found ("SAO PAULO" finds four cities); the row whose cell
    # is the one wanted is chosen. Cells are read through the table itself, as the accessible children of so long
    # a list lag behind.
    achada = []

    def achou():
        if Atspi.Table.get_n_rows(tabela) > 20:
            return False
        for r in range(Atspi.Table.get_n_rows(tabela)):
            for c in range(Atspi.Table.get_n_columns(tabela)):
                cel = Atspi.Table.get_accessible_at(tabela, r, c)
                if cel is not None and cel.get_name() == celula:
                    achada[:] = [r, cel]
                    return True
        return False
    esperar(30, f"{celula} na {titulo} depois de digitar {busca}", achou)
    linha, cel = achada
    if linha != 0:
        p.clicar(cel)
        esperar(10, f"a linha de {celula} escolhida na {titulo}", lambda: _selecionada(tabela, linha, cel))
    p.clicar_botao("Ok e Sair", raiz=lista)


def _selecionada(tabela, linha, cel):
    """The row is the table's chosen one (by the table, or by its cell's states read afresh)."""
    try:
        if Atspi.Table.is_row_selected(tabela, linha):
            return True
        cel.clear_cache()
        s = cel.get_state_set()
        return s.contains(Atspi.StateType.SELECTED) or s.contains(Atspi.StateType.FOCUSED)
    except Exception:
        return False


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
    p.focar(campo)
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
    """Estoque › Entrada no Estoque › Adicionar: the supplier's note typed in, with one item, saved as normal."""
    p.menu("Estoque", "Entrada no Estoque")
    lista = p.janela("Lista de ENTRADA no estoque")
    p.clicar_botao("Adicionar", raiz=lista)
    w = p.janela("Nota fiscal de ENTRADA")
    p.clicar(p.apos_rotulo("Nome", papel="push button", raiz=w))
    fornecedores = p.janela("Lista auxiliar de Fornecedores")
    p.clicar(p.achar("table cell", "DISTRIBUIDORA SUL LTDA", raiz=fornecedores))
    p.clicar_botao("Ok e Sair", raiz=fornecedores)
    p.preencher(p.achar("text", "Número NF", raiz=w), "1234")
    # An item before the note's series: refused, nothing written.
    p.clicar_botao("Adicionar", raiz=w)
    p.fechar_mensagem("série")
    conferir(db.numero("SELECT COUNT(*) FROM movimentacao") == 0, "uma entrada sem série foi gravada")
    p.preencher(p.apos_rotulo("Série", raiz=w), "1")
    chave = chave_nfe("35", hoje_da_loja().strftime("%y%m"), "04252011000110", 1, 1234, 12345678)
    p.preencher(p.achar("text", "Chave da NFe", raiz=w), chave)
    p.clicar_botao("Adicionar", raiz=w)
    produtos = p.janela("Lista auxiliar de produtos")
    p.clicar(p.achar("table cell", "CANETA AZUL", raiz=produtos))
    p.clicar_botao("Ok e Sair", raiz=produtos)
    item = p.janela("Ficha do item")
    # A product code that does not exist, in the quick search: refused, the chosen product stays.
    p.preencher(p.achar("text", "Busca Rápida", raiz=item), "99999")
    p.teclas("Return")
    p.fechar_mensagem("inexistente")
    conferir(p.texto(p.achar("text", "Nome", raiz=item)) == "CANETA AZUL",
             f"um código inexistente trocou o produto do item: {p.texto(p.achar('text', 'Nome', raiz=item))}")
    _preencher_numero(p.achar("text", "Quantidade", raiz=item), "100")
    _preencher_numero(p.achar("text", "Valor Un", raiz=item), "2,00")
    p.clicar_botao("Salvar", raiz=item)
    p.fechar_mensagem("zerada", botao="Sim")
    p.fechar_mensagem("outro registro", botao="Não")
    conferir(db.numero("SELECT COUNT(*) FROM itens") == 1, "o código inexistente gravou um item")
    # Being put together ("Montando"), the item does not count in stock yet.
    conferir(_estoque("CANETA AZUL") == 0, "uma entrada montando mudou o estoque")
    # The goods are in the shop: the note is confirmed as "[E] Normal", and the stock moves on saving.
    _situacao_normal(w)
    tela("07-entrada")
    p.clicar_botao("Salvar", raiz=w)
    esperar(30, "a entrada gravada", lambda: db.numero(
        "SELECT COUNT(*) FROM movimentacao m JOIN itens i ON i.idMovimentacao = m.idMovimentacao"
        f" WHERE m.modoMov = 'E' AND m.stMov = 'E' AND m.chaveNFe = '{chave}' AND i.qtde = 100 AND i.valUn = 2"
        " AND m.totalLiquido = 200") == 1)
    conferir(_estoque("CANETA AZUL") == 100, f"a entrada normal não pôs 100 no estoque: {_estoque('CANETA AZUL')}")
    p.clicar_botao("Sair", raiz=p.janela("Lista de ENTRADA no estoque"))


def _preencher_numero(campo, texto):
    """A number typed into its field exactly: preencher compares letters and digits only, not a lost comma."""
    for _ in range(3):
        p.preencher(campo, texto)
        if p.texto(campo) == texto:
            return
    raise Falha(f"o campo {campo.get_name()!r} não aceitou {texto!r} (mostra {p.texto(campo)!r})")


def _situacao_normal(w):
    """The note's status set to "[E] Normal"; a list that closed on a busy machine is opened once more."""
    combo = p.apos_rotulo("Situação", papel="combo box", raiz=w)
    try:
        p.escolher(combo, "[E] Normal")
    except Falha:
        p.teclas("Escape")
        p.escolher(combo, "[E] Normal")


def _estoque(produto):
    """The product's stock as the triggers keep it."""
    return db.numero("SELECT COALESCE(SUM(e.estoque), 0) FROM produtos_estoque e JOIN produtos p"
                     f" ON p.idProduto = e.idProduto WHERE p.nome = '{produto}'")


def _nota_do_fornecedor(pasta, cnpj, nome, numero, qtde, valor):
    """The supplier's authorised note made by scripts/nota-fornecedor as the README's trial makes it: registered
    with the running SEFAZ simulator, which the import consults, and its authority put into the program folder's
    trust folder, as an installation holds the ICP-Brasil ones. Gives the file and its access key."""
    ferramenta = os.path.join(os.path.dirname(os.path.abspath(__file__)), "nota-fornecedor")
    r = subprocess.run([ferramenta, "--sefaz", os.environ["VELMORA_DAY_SEFAZ"],
                        "--confiaveis", os.path.join(home, "Certificados", "Confiaveis"),
                        pasta, cnpj, nome, "11222333000181", str(numero), str(qtde), str(valor)],
                       capture_output=True, text=True,
                       env={**os.environ, "VELMORA_NOTA_FORNECEDOR": os.environ["VELMORA_DAY_NOTA"]})
    conferir(r.returncode == 0, f"a nota do fornecedor não foi gerada: {r.stderr.strip()}")
    arquivo = r.stdout.strip().splitlines()[-1]
    chave = os.path.basename(arquivo)[:44]
    conferir(arquivo.endswith(chave + "-procNFe.xml") and chave.isdigit(), f"o arquivo da nota: {arquivo}")
    return arquivo, chave


def _importar_pasta(pasta):
    """Estoque › ImportarXML's with that folder chosen in "Pasta"; gives the window."""
    p.menu("Estoque", "ImportarXML's")
    w = p.janela("Importar XML")
    p.clicar_botao("...", raiz=w)
    escolher_pasta("Selecione a pasta de XMLs para importar.", pasta)
    return w


def _incluir_como_compra(w):
    """"Incluir Todos", the nature COMPRA and its CFOP 1102. Choosing the nature fills the CFOP list again, and the
    window may set both back while it ends reading the folder: whatever it took back is chosen again, as a user
    does, until both show."""
    p.clicar_botao("Incluir Todos", raiz=w)
    natureza = p.apos_rotulo("Natureza de Operação:", papel="combo box", raiz=w)
    cfop = p.apos_rotulo("CFOP:", papel="combo box", raiz=w)

    def oferece_1102():
        lista = cfop.get_child_at_index(0) if cfop.get_child_count() else None
        return lista is not None and any("1102" in (lista.get_child_at_index(i).get_name() or "")
                                         for i in range(lista.get_child_count()))
    for _ in range(3):
        try:
            p.escolher(natureza, "COMPRA")
            esperar(10, "os CFOPs da natureza COMPRA", oferece_1102)
            p.escolher(cfop, "1102")
        except Falha:
            continue
        if "COMPRA" in _mostrado(natureza) and "1102" in _mostrado(cfop):
            return
    raise Falha(f"a natureza e o CFOP não ficaram escolhidos (mostram {_mostrado(natureza)!r},"
                f" {_mostrado(cfop)!r})")


def entrada_importada():
    """Estoque › ImportarXML's: the supplier's authorised note from its XML, its item linked to a product; then
    opened from the entry list and confirmed as normal."""
    pasta = os.path.join(tmp, "xml-fornecedor")
    arquivo, chave = _nota_do_fornecedor(pasta, "04252011000110", "DISTRIBUIDORA SUL LTDA", 5678, 10, 20)
    xml = open(arquivo, encoding="utf-8").read()
    # A copy changed after signing (the quantity), as a tampered file would come: refused on reading the folder.
    alterada = re.sub(r"<qCom>[^<]*</qCom>", "<qCom>99.0000</qCom>", xml, count=1)
    conferir(alterada != xml, "a nota gerada não tem quantidade")
    open(os.path.join(pasta, chave + "-alterada.xml"), "w", encoding="utf-8").write(alterada)
    movimentos = db.numero("SELECT COUNT(*) FROM movimentacao")
    w = _importar_pasta(pasta)
    texto = p.fechar_mensagem("recusadas")
    conferir(chave + "-alterada.xml" in texto and "assinatura" in texto,
             f"a nota alterada não foi recusada pela assinatura: {texto}")
    conferir(db.numero("SELECT COUNT(*) FROM movimentacao") == movimentos, "a leitura da pasta gravou movimentos")
    p.achar("list item", chave, raiz=w)
    conferir(len(p.todos(w, "list item")) == 1, "a lista mostra outra nota além da autorizada")
    _incluir_como_compra(w)
    tela("08-importar-xml")
    p.clicar_botao("Importar", raiz=w)
    # The note's item is new to the shop: linked to the cheese in the supplier-product form.
    v = p.janela("Fornecedor por Produto")
    p.clicar(p.achar("table cell", "P1", raiz=v))
    # The shop's product look-up, as every window offers it.
    p.clicar_botao("Atribuir", raiz=v)
    produtos = p.janela("Lista auxiliar de Produtos")
    p.clicar(p.achar("table cell", "QUEIJO MINAS", raiz=produtos))
    p.clicar_botao("Ok e Sair", raiz=produtos)
    p.clicar_botao("Gravar", raiz=v)
    p.fechar_mensagem("importada(s) com sucesso")
    linha = db.valor("SELECT CONCAT_WS('|', m.modoMov, m.stMov, m.numNF, m.idNatOp, i.codCfop, i.qtde = 10, p.nome)"
                     " FROM movimentacao m JOIN itens i ON i.idMovimentacao = m.idMovimentacao"
                     f" JOIN produtos p ON p.idProduto = i.idProduto WHERE m.chaveNFe = '{chave}'")
    conferir(linha == "E|M|5678|1|1102|1|QUEIJO MINAS", f"a entrada importada: {linha}")
    conferir(db.numero("SELECT COUNT(*) FROM fornecedor_produtos f JOIN produtos p ON p.idProduto = f.idProduto"
                       " WHERE p.nome = 'QUEIJO MINAS' AND f.codFornecedor = 'P1'") == 1,
             "o vínculo do produto do fornecedor não foi gravado")
    # Imported, it is being put together like the typed one: stock moves only with a normal ("E") entry.
    conferir(_estoque("QUEIJO MINAS") == 0, "a entrada importada montando mudou o estoque")
    p.clicar_botao("Sair", raiz=w)
    # Checked against the goods, it is opened from the entry list and confirmed there.
    _confirmar_entrada("5678", chave, "09-estoque-confirmado")
    conferir(_estoque("QUEIJO MINAS") == 10, f"a entrada importada não pôs 10 no estoque: {_estoque('QUEIJO MINAS')}")
    conferir(_estoque("CANETA AZUL") == 100, f"o estoque da caneta mudou: {_estoque('CANETA AZUL')}")
    p.clicar_botao("Sair", raiz=p.janela("Lista de ENTRADA no estoque"))


def _confirmar_entrada(numero, chave, figura=None):
    """An imported entry opened from Estoque › Entrada no Estoque and saved as "[E] Normal"; the save refused (a
    message instead) fails with its text. The list stays open."""
    p.menu("Estoque", "Entrada no Estoque")
    lista = p.janela("Lista de ENTRADA no estoque")
    p.clicar(p.achar("table cell", numero, raiz=lista))
    p.clicar_botao("Editar", raiz=lista)
    f = p.janela("Nota fiscal de ENTRADA")
    conferir(p.texto(p.achar("text", "Número NF", raiz=f)) == numero, "a lista abriu outra entrada")
    _situacao_normal(f)
    if figura:
        tela(figura)
    p.clicar_botao("Salvar", raiz=f)
    esperar(30, f"a entrada {numero} normal", lambda: db.valor(
        f"SELECT stMov FROM movimentacao WHERE chaveNFe = '{chave}'") == "E" or p.alertas())
    if db.valor(f"SELECT stMov FROM movimentacao WHERE chaveNFe = '{chave}'") != "E":
        raise Falha(f"a entrada {numero} não foi gravada: {p.fechar_mensagem('')}")


# The note of a supplier new to the shop, whose item the shop creates as a product from the note.
FORNECEDOR_NOVO = ("45782136000139", "ATACADO NORTE LTDA")
PRODUTO_DA_NOTA = "CAMISETA ALGODAO 1"  # the item the note maker writes


def _celula(tabela, linha, coluna):
    cel = Atspi.Table.get_accessible_at(tabela, linha, coluna)
    if cel is None:
        raise Falha(f"a tabela não tem a célula {linha},{coluna}")
    return cel


def _coluna(tabela, titulo):
    """The column's index, by its header's title."""
    cabecalhos = p.todos(tabela, "table column header", visiveis=False)
    titulos = [c.get_name() for c in sorted(cabecalhos, key=lambda c: p.centro(c)[0])]
    if titulo not in titulos:
        raise Falha(f"a tabela não tem a coluna {titulo!r} (tem {titulos})")
    return titulos.index(titulo)


def entrada_com_produto_cadastrado():
    """The step below; on a failure the forms it left open, which Escape does not close, are closed with their
    own buttons, so that the later steps find the main window."""
    try:
        _entrada_com_produto_cadastrado()
    except Exception:
        for titulo, botao in (("Ficha de Produtos", "Cancelar"), ("Fornecedor por Produto", "Sair"),
                              ("Importar XML", "Sair")):
            try:
                for _ in range(3):
                    if p.existe(None, titulo):
                        p.teclas("Escape")  # a message box over the form, if any
                        p.clicar_botao(botao, raiz=p.achar(None, titulo), segundos=5)
                        if p.alertas():
                            p.fechar_mensagem("", botao="Sim", segundos=5)
            except Falha:
                pass
        raise


def _entrada_com_produto_cadastrado():
    """A note of a supplier new to the shop, imported with the SEFAZ simulator answering for it: the supplier is
    registered from the note (its state registration checked when the entry is saved), and the note's item,
    unknown to the shop, becomes a product through "Cadastrar" with its taxes; the entry confirmed as normal puts
    it in stock."""
    pasta = os.path.join(tmp, "xml-fornecedor-novo")
    cnpj, nome = FORNECEDOR_NOVO
    _, chave = _nota_do_fornecedor(pasta, cnpj, nome, 7001, 12, 3)
    w = _importar_pasta(pasta)
    p.achar("list item", chave, raiz=w, segundos=60)
    _incluir_como_compra(w)
    p.clicar_botao("Importar", raiz=w)
    v = p.janela("Fornecedor por Produto")
    # Wide enough for every column of the row, as the window asks for itself.
    p.maximizar("Fornecedor por Produto")
    tabela = p.achar("table", raiz=v)
    esperar(10, "a janela Fornecedor por Produto maximizada", lambda: v.get_extents(Atspi.CoordType.SCREEN).width > 1000)
    # The row chosen by its supplier code, then Space ticks "Cadastrar": name, group, unit and price open.
    p.clicar(p.achar("table cell", "P1", raiz=v))
    p.teclas("space")
    cadastrar = _coluna(tabela, "Cadastrar")
    esperar(10, "Cadastrar marcado", lambda: _estado_marcado(_celula(tabela, 0, cadastrar)))
    impostos = _coluna(tabela, "Impostos do grupo")
    # The group chosen shows its tax rules in the row.
    _escolher_na_celula(tabela, 0, _coluna(tabela, "Grupo"), "GERAL", lambda: _texto_celula(tabela, 0, impostos))
    _escolher_na_celula(tabela, 0, _coluna(tabela, "UN"), "UN", lambda: True)
    venda = _celula(tabela, 0, _coluna(tabela, "Val. Venda"))
    p.clicar(venda, duplo=True)
    p.teclas("ctrl+a")
    p.digitar("6,50")
    p.teclas("Return")
    esperar(10, "o preço de venda na linha", lambda: _texto_celula(tabela, 0, _coluna(tabela, "Val. Venda")) == "6,50")
    tela("08b-cadastrar-da-nota")
    p.clicar_botao("Gravar", raiz=v)
    # The product takes its group's tax rules; where the group has none, its form opens with what the note gives
    # and asks for the rest, given here as a shop does on the form.
    def adiante():
        return p.existe(None, "Ficha de Produtos") or any("com sucesso" in t for _, _, t in p.mensagens())
    esperar(60, "o produto gravado ou a sua ficha aberta", adiante)
    if p.existe(None, "Ficha de Produtos"):
        # The form opens inside the import's window, whatever its role there.
        f = p.achar(None, "Ficha de Produtos")
        p.maximizar("Ficha de Produtos")
        esperar(10, "a ficha do produto maximizada", lambda: f.get_extents(Atspi.CoordType.SCREEN).width > 1000)
        p.clicar(p.achar("radio button", "Ativo", raiz=f))
        _impostos_produto(f)
        p.clicar_botao("Salvar", raiz=f)
        esperar(60, "a importação terminada", lambda: any("com sucesso" in t or "outro registro" in t
                                                          for _, _, t in p.mensagens()))
        if any("outro registro" in t for _, _, t in p.mensagens()):
            p.fechar_mensagem("outro registro", botao="Não")
    p.fechar_mensagem("com sucesso")
    produto = db.valor("SELECT CONCAT_WS('|', nome, un, valVenda, COALESCE(ncm, ''), COALESCE(origem, ''),"
                       " COALESCE(cstICMS, ''), COALESCE(codCfop, '')) FROM produtos"
                       f" WHERE nome = '{PRODUTO_DA_NOTA}'")
    campos = produto.split("|")
    conferir(len(campos) == 7 and campos[:4] == [PRODUTO_DA_NOTA, "UN", "6.500", "61091000"],
             f"o produto cadastrado pela nota: {produto!r}")
    conferir(all(campos[4:]), f"o produto cadastrado pela nota ficou sem impostos de saída: {produto!r}")
    conferir(db.numero(f"SELECT COUNT(*) FROM pessoas WHERE cpfCnpj IN ('{cnpj}', '45.782.136/0001-39')"
                       " AND tpFornecedor = 'S'") == 1, "o fornecedor novo não foi cadastrado pela nota")
    p.clicar_botao("Sair", raiz=w)
    # Checked against the goods: confirmed as normal, which checks the supplier's state registration.
    _confirmar_entrada("7001", chave)
    conferir(_estoque(PRODUTO_DA_NOTA) == 12, f"a entrada não pôs 12 no estoque: {_estoque(PRODUTO_DA_NOTA)}")
    p.clicar_botao("Sair", raiz=p.janela("Lista de ENTRADA no estoque"))


def _escolher_na_celula(tabela, linha, coluna, texto, escolhido):
    """The list a grid shows in one of its cells: a click on the cell gives it the focus (Escape closes the list
    the click opened), and the entry's first letters typed choose it, as with any closed list; repeated until
    escolhido() tells the row took it."""
    for _ in range(3):
        p.clicar(_celula(tabela, linha, coluna))
        p.teclas("Escape")
        p.digitar(texto)
        if ate(escolhido, 5):
            return
    raise Falha(f"a lista da célula {linha},{coluna} não ficou em {texto!r}")


def _estado_marcado(cel):
    try:
        cel.clear_cache()
        return cel.get_state_set().contains(Atspi.StateType.CHECKED)
    except Exception:
        return False


def _texto_celula(tabela, linha, coluna):
    cel = _celula(tabela, linha, coluna)
    cel.clear_cache()
    return cel.get_name()


def backup_e_saida():
    """Manutenção › Backup into the program folder's Backup/, then Acesso › Fechar."""
    destino = os.path.join(tmp, "backups", "dia.sql")
    os.makedirs(os.path.dirname(destino), exist_ok=True)
    p.menu("Manutenção", "Backup")
    w = p.janela("Backup")
    tela("90-backup")
    p.clicar_botao("Backup", raiz=w)
    caminho_no_dialogo("Backup do Banco de dados", destino)
    esperar(120, "o arquivo do backup",
            lambda: os.path.exists(destino) and "-- Dump completed" in open(destino, errors="replace").read())
    conferir("acesso_operadores" in open(destino, errors="replace").read(), "o backup não tem as tabelas")
    p.clicar_botao("Sair", raiz=w)
    p.menu("Acesso", "Fechar")
    alerta, _ = p.esperar_mensagem("", segundos=10)
    botoes = [b for b in p.todos(alerta, "push button") if b.get_name() in ("Sim", "Yes", "&Sim", "&Yes")]
    p.clicar(botoes[0]) if botoes else p.teclas("Return")
    proc = estado.proc
    fim = time.monotonic() + 60
    pausa = Pausa()
    while proc.poll() is None and time.monotonic() < fim:
        pausa()
    conferir(proc.poll() is not None, "o programa não terminou depois de Fechar")
    conferir(proc.returncode == 0, f"o programa terminou com o código {proc.returncode}")


PASSOS = [
    ("início, login e troca da senha inicial", inicio_login_senha),
    ("dados da empresa e configurações de NF-e/NFC-e", empresa_e_configuracoes),
    ("certificado digital nas configurações livres", certificado_do_simulador),
    ("fornecedor e cliente na ficha de pessoas", fornecedor_e_cliente),
    ("dois produtos, por unidade e por peso", dois_produtos),
    ("entrada digitada da nota do fornecedor", entrada_digitada),
    ("entrada importada do XML do fornecedor", entrada_importada),
    ("entrada de um fornecedor novo, com produto cadastrado pela nota", entrada_com_produto_cadastrado),
    ("balcão: um código que não existe", day_balcao.codigo_inexistente),
    ("balcão: venda em dinheiro com troco", day_balcao.venda_dinheiro),
    ("balcão: venda paga por PIX", day_balcao.venda_pix),
    ("balcão: venda com NFC-e autorizada", day_balcao.venda_nfce),
    ("balcão: cancelamento da NFC-e anterior", day_balcao.cancelar_nfce),
    ("balcão: venda do produto cadastrado pela nota", day_balcao.venda_produto_da_nota),
    *day_nfe.PASSOS,
    ("SPED EFD e SINTEGRA do mês", arquivos_fiscais),
    ("exportação contábil do mês", exportacao_contabil),
    ("dois relatórios gerenciais em PDF", dois_relatorios),
    ("backup e saída", backup_e_saida),
]


def _escolhidos(passos):
    """The numbers of the steps to run: every one, or those VELMORA_DAY_PASSOS names ("1-6,9")."""
    pedido = os.environ.get("VELMORA_DAY_PASSOS", "").strip()
    if not pedido:
        return set(range(1, len(passos) + 1))
    numeros = set()
    for parte in pedido.split(","):
        de, _, ate = parte.strip().partition("-")
        numeros.update(range(int(de), int(ate or de) + 1))
    return numeros


def _esperar_outro_processo():
    """Keeps the program running for another process to drive, until the day's folder holds "continuar"."""
    with open(os.path.join(tmp, "ambiente.sh"), "w") as f:
        for nome in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY", "VELMORA_DAY_DIR", "VELMORA_DAY_BIN",
                     "VELMORA_DAY_SEFAZ", "VELMORA_DAY_NOTA", "VELMORA_DB_SOCKET", "VELMORA_DB_USER",
                     "VELMORA_DB_PASSWORD_FILE", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"):
            if nome in os.environ:
                f.write(f"export {nome}='{os.environ[nome]}'\n")
    print(f"waiting: source {tmp}/ambiente.sh to drive the program; touch {tmp}/continuar to go on", flush=True)
    while not os.path.exists(os.path.join(tmp, "continuar")):
        if estado.proc is not None and estado.proc.poll() is not None:
            break
        time.sleep(1)


def main(passos=PASSOS):
    """Runs the steps in order (scripts/smoke gives a few of them); 0 when every chosen one passed."""
    escolhidos = _escolhidos(passos)
    passou = falhou = 0
    for n, (nome, passo) in enumerate(passos, 1):
        if n not in escolhidos:
            continue
        inicio = time.monotonic()
        try:
            passo()
            tela(f"passo-{n:02d}")
            # Each step's time, so that a run says where its minutes went.
            print(f"ok {n} - {nome} ({time.monotonic() - inicio:.1f} s)", flush=True)
            passou += 1
        except Exception as e:
            falhou += 1
            tela(f"passo-{n:02d}-falha")
            print(f"FALHOU {n} - {nome}: {e}", flush=True)
            if not isinstance(e, Falha):
                traceback.print_exc()
            print(f"última tela: {estado.ultima_tela}", flush=True)
            print(f"--- o registro do programa ({log}):", flush=True)
            try:
                print("".join(open(log, errors="replace").readlines()[-40:]), flush=True)
            except OSError:
                pass
            proc = estado.proc
            if proc is None or proc.poll() is not None:
                restantes = len([m for m in escolhidos if n < m <= len(passos)])
                falhou += restantes
                print(f"the program is gone: the {restantes} later steps count as failed", flush=True)
                break
            # Whatever the failed step left open goes before the next one.
            for _ in range(3):
                p.teclas("Escape")
    if os.environ.get("VELMORA_DAY_ESPERAR"):
        _esperar_outro_processo()
    proc = estado.proc
    if proc is not None and proc.poll() is None:
        proc.terminate()
        proc.wait(30)
    print(f"{passou} steps passed, {falhou} failed", flush=True)
    return 0 if falhou == 0 and passou == len(escolhidos & set(range(1, len(passos) + 1))) else 1


if __name__ == "__main__":
    sys.exit(main())
