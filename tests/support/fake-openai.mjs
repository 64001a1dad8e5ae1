// A small OpenAI-compatible inference server for tests: GET /v1/models and POST /v1/chat/completions,
// streamed or not, with text, one tool call and token usage. Deterministic, so tests can assert on answers.
//
// As a process:   node tests/support/fake-openai.mjs [--port N] [--api-key KEY]
//                 prints "fake-openai listening on http://127.0.0.1:PORT/v1" once it accepts connections.
// As a module:    const fake = await startFakeOpenAI({ apiKey }); fake.baseUrl; fake.requests; await fake.close();
//
// Models it serves:
//   fake-chat     native tool calls, text only; also served as "fake-chat-latest" (same root)
//   fake-vision   native tool calls, accepts images
//   fake-think    writes reasoning first unless chat_template_kwargs.enable_thinking is false
//   fake-prompted refuses the `tools` field, as a backend without a tool parser does
// A chat whose last user message names one of the offered tools gets that tool call back; the turn after
// the tool result answers with text that quotes the result's start.
import http from 'node:http';
import { fileURLToPath } from 'node:url';

const MODELS = [
  { id: 'fake-chat', root: 'fake-chat', max_model_len: 32768, vision: false, tools: true },
  { id: 'fake-chat-latest', root: 'fake-chat', max_model_len: 32768, vision: false, tools: true },
  { id: 'fake-vision', root: 'fake-vision', max_model_len: 16384, vision: true, tools: true },
  { id: 'fake-think', root: 'fake-think', max_model_len: 8192, vision: false, tools: true, thinks: true },
  { id: 'fake-prompted', root: 'fake-prompted', max_model_len: 4096, vision: false, tools: false },
];

function textOf(content) {
  if (typeof content === 'string') return content;
  if (Array.isArray(content)) return content.filter((p) => p?.type === 'text').map((p) => p.text).join(' ');
  return '';
}

function hasImage(messages) {
  return messages.some((m) => Array.isArray(m.content) && m.content.some((p) => p?.type === 'image_url'));
}

function countTokens(text) {
  return Math.max(1, Math.ceil(String(text).length / 4));
}

/** What the model says to a request: { reasoning, text, toolCall } or { error: [status, message] }. */
function answer(body, model) {
  const messages = Array.isArray(body.messages) ? body.messages : [];
  if (!model.tools && body.tools) return { error: [400, '"auto" tool choice requires --enable-auto-tool-choice and --tool-call-parser to be set'] };
  if (!model.vision && hasImage(messages)) return { error: [400, `${model.id} is not a multimodal model`] };
  const last = messages[messages.length - 1] ?? {};
  const thinking = model.thinks && body.chat_template_kwargs?.enable_thinking !== false;
  const reasoning = thinking ? 'Let me think about this briefly.' : '';
  if (last.role === 'tool') {
    return { reasoning, text: `The tool answered: ${textOf(last.content).slice(0, 60)}` };
  }
  const question = textOf(last.content);
  const tool = (Array.isArray(body.tools) ? body.tools : []).find((t) => t?.function?.name && question.includes(t.function.name));
  if (tool) {
    const props = tool.function.parameters?.properties ?? {};
    const args = {};
    if ('query' in props) args.query = question;
    if ('filename' in props) args.filename = 'notes.txt';
    if ('content' in props) args.content = 'Written by the fake model.';
    if ('title' in props) args.title = 'Fake page';
    if ('kind' in props) args.kind = 'markdown';
    return { reasoning, toolCall: { id: `call_${Math.random().toString(36).slice(2, 10)}`, name: tool.function.name, arguments: JSON.stringify(args) } };
  }
  return { reasoning, text: `Hello from ${model.id}! You asked: ${question}` };
}

function words(text) {
  return text.match(/\S+\s*/g) ?? [];
}

export function startFakeOpenAI({ port = 0, host = '127.0.0.1', apiKey = '' } = {}) {
  const requests = [];
  const server = http.createServer((req, res) => {
    let raw = '';
    req.on('data', (d) => { raw += d; });
    req.on('end', () => {
      const send = (status, obj) => {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(obj));
      };
      const auth = req.headers.authorization ?? '';
      if (apiKey && auth !== `Bearer ${apiKey}`) {
        // Echoes what it got, as some servers do: the caller must keep keys out of what it records.
        return send(401, { error: { message: `Incorrect API key provided: ${auth.replace(/^Bearer /, '')}`, type: 'invalid_request_error' } });
      }
      const url = new URL(req.url, 'http://x');
      // The engine's own figures, in the form vLLM publishes them beside its API root.
      if (req.method === 'GET' && url.pathname === '/metrics') {
        res.writeHead(200, { 'Content-Type': 'text/plain; version=0.0.4' });
        return res.end([
          '# HELP vllm:gpu_cache_usage_perc GPU KV-cache usage. 1 means 100 percent usage.',
          '# TYPE vllm:gpu_cache_usage_perc gauge',
          `vllm:gpu_cache_usage_perc{model_name="fake-chat"} ${Math.min(1, 0.05 + requests.length * 0.01).toFixed(2)}`,
          'vllm:num_requests_running{model_name="fake-chat"} 0',
          'vllm:num_requests_waiting{model_name="fake-chat"} 0',
          `vllm:prompt_tokens_total{model_name="fake-chat"} ${requests.length * 100}`,
          `vllm:generation_tokens_total{model_name="fake-chat"} ${requests.length * 20}`,
          '',
        ].join('\n'));
      }
      if (req.method === 'GET' && url.pathname === '/v1/models') {
        return send(200, {
          object: 'list',
          data: MODELS.map((m) => ({ id: m.id, object: 'model', owned_by: 'fake', root: m.root, max_model_len: m.max_model_len })),
        });
      }
      if (req.method === 'POST' && url.pathname === '/v1/chat/completions') {
        let body;
        try { body = JSON.parse(raw); } catch { return send(400, { error: { message: 'body is not JSON' } }); }
        requests.push(body);
        const model = MODELS.find((m) => m.id === body.model);
        if (!model) return send(404, { error: { message: `The model \`${body.model}\` does not exist.` } });
        const out = answer(body, model);
        if (out.error) return send(out.error[0], { error: { message: out.error[1], type: 'BadRequestError' } });
        const prompt = countTokens(JSON.stringify(body.messages ?? []));
        const completion = countTokens((out.reasoning ?? '') + (out.text ?? '') + (out.toolCall?.arguments ?? ''));
        const usage = { prompt_tokens: prompt, completion_tokens: completion, total_tokens: prompt + completion };
        const finish = out.toolCall ? 'tool_calls' : 'stop';
        const toolCalls = out.toolCall
          ? [{ id: out.toolCall.id, type: 'function', function: { name: out.toolCall.name, arguments: out.toolCall.arguments } }]
          : undefined;
        if (!body.stream) {
          return send(200, {
            id: 'chatcmpl-fake', object: 'chat.completion', model: model.id,
            choices: [{ index: 0, finish_reason: finish, message: { role: 'assistant', content: out.text ?? null, reasoning_content: out.reasoning || undefined, tool_calls: toolCalls } }],
            usage,
          });
        }
        res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
        const chunk = (delta, finishReason = null, extra = {}) => res.write(`data: ${JSON.stringify({
          id: 'chatcmpl-fake', object: 'chat.completion.chunk', model: model.id,
          choices: delta ? [{ index: 0, delta, finish_reason: finishReason }] : [], ...extra,
        })}\n\n`);
        chunk({ role: 'assistant', content: '' });
        for (const w of words(out.reasoning ?? '')) chunk({ reasoning_content: w });
        for (const w of words(out.text ?? '')) chunk({ content: w });
        if (out.toolCall) {
          // Arguments arrive in two pieces, as real servers split them.
          const a = out.toolCall.arguments;
          const half = Math.floor(a.length / 2);
          chunk({ tool_calls: [{ index: 0, id: out.toolCall.id, type: 'function', function: { name: out.toolCall.name, arguments: a.slice(0, half) } }] });
          chunk({ tool_calls: [{ index: 0, function: { arguments: a.slice(half) } }] });
        }
        chunk({}, finish);
        if (body.stream_options?.include_usage) chunk(null, null, { usage });
        res.end('data: [DONE]\n\n');
        return undefined;
      }
      return send(404, { error: { message: 'not found' } });
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const address = server.address();
      resolve({
        baseUrl: `http://${host}:${address.port}/v1`,
        port: address.port,
        requests,
        close: () => new Promise((done) => { server.closeAllConnections?.(); server.close(() => done()); }),
      });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const opt = (name) => {
    const i = args.indexOf(name);
    return i >= 0 ? args[i + 1] : undefined;
  };
  const fake = await startFakeOpenAI({ port: Number(opt('--port') ?? 0), apiKey: opt('--api-key') ?? '' });
  process.stdout.write(`fake-openai listening on ${fake.baseUrl}\n`);
  const stop = () => fake.close().then(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}
